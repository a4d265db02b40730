// Readers of the screen in a `course session show --json` result: its rows as
// text or as code page 437 bytes, the cells of a row, the attribute byte and
// the text colour of a cell, and the pixels of the graphics screen. Rows and
// columns count from 1, as the programs place text; pixels from 0.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace testsupport {

// The 25 rows of a `show` result joined by line ends, each without its
// trailing blanks, and without the blank rows at the end.
std::string screen_text(const nlohmann::json& shown);
// One row of a `show` result, as it stands (UTF-8).
std::string screen_row(const nlohmann::json& shown, int row);

// A row as code page 437 bytes, one byte a cell, so that columns can be
// counted in bytes.
std::string cp437_row(const nlohmann::json& shown, int row);
// `count` cells of a row from `column` on, as code page 437 bytes.
std::string cp437_cells(const nlohmann::json& shown, int row, int column, int count);
// `count` cells of a row from `column` on, as UTF-8 (one character a cell).
std::string utf8_cells(const nlohmann::json& shown, int row, int column, int count);
// `count` cells of a row from `column` on: ASCII as it is, any other
// character (a frame line, a cell of a picture) as '#'.
std::string ascii_cells(const nlohmann::json& shown, int row, int column, int count);
// A row (UTF-8) with each cell that shows something other than a character
// (lines or a picture on the graphics screen, U+FFFD in `show`) as `mark`.
std::string marked_row(const nlohmann::json& shown, int row, std::string_view mark = "#");

// The attribute byte of a text cell.
int attribute(const nlohmann::json& shown, int row, int column);
// The attribute byte of a text cell as `show` gives it: two hex digits.
std::string attribute_hex(const nlohmann::json& shown, int row, int column);

// The colour digit ('0' to '3') that the text of a cell on the graphics
// screen was printed in.
char text_colour(const nlohmann::json& shown, int row, int column);
// The colour digits of `count` cells from `column` on.
std::string text_colours(const nlohmann::json& shown, int row, int column, int count);

// The colour digit ('0' to '3') of the pixel at (x, y) of the graphics screen.
char pixel(const nlohmann::json& shown, int x, int y);
// Whether every pixel of the box from (x0, y0) to (x1, y1), both included,
// has the colour digit `colour`.
bool all_pixels(const nlohmann::json& shown, int x0, int y0, int x1, int y1, char colour);

// `n` blank cells.
std::string blanks(int n);
// A text without its trailing blanks.
std::string trimmed(std::string text);

}  // namespace testsupport

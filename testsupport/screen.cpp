/*
 * Picks single values out of the "screen" object of a `show` result, whose rows, attributes, text
 * colours and pixels are arrays with one string a line. A function selects the line first and then
 * cuts by column. Screen rows are UTF-8, where bytes and columns differ, so the cell readers
 * convert to one byte a cell or count characters. Lookups use at(), so a missing key or line
 * throws, as happens with the empty object that show() returns after a failure.
 */
#include "testsupport/screen.h"

#include <vector>

#include "platform/cp437.h"

namespace testsupport {

namespace {

// What `show` puts in a cell that shows something other than a character.
constexpr std::string_view not_a_character = "\xEF\xBF\xBD";

// A 0 wraps to the largest size_t, which at() and substr reject with an exception.
std::size_t index(int from_one) {
  return static_cast<std::size_t>(from_one - 1);
}

}  // namespace

std::string screen_row(const nlohmann::json& shown, int row) {
  const auto& rows = shown.at("screen").at("rows");
  return rows.at(index(row)).get<std::string>();
}

// Blank rows between texts stay: "A ", " ", "B", " " gives "A\n\nB".
std::string screen_text(const nlohmann::json& shown) {
  std::vector<std::string> rows;
  for (const auto& row : shown.at("screen").at("rows"))
    rows.push_back(trimmed(row.get<std::string>()));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string joined;
  for (std::size_t i = 0; i < rows.size(); ++i) joined += (i ? "\n" : "") + rows[i];
  return joined;
}

std::string cp437_row(const nlohmann::json& shown, int row) {
  return platform::utf8_to_cp437(screen_row(shown, row));
}

std::string cp437_cells(const nlohmann::json& shown, int row, int column, int count) {
  // substr stops at the end of the row, so fewer than `count` bytes can come back; a start beyond
  // the end throws.
  return cp437_row(shown, row).substr(index(column), static_cast<std::size_t>(count));
}

std::string utf8_cells(const nlohmann::json& shown, int row, int column, int count) {
  const std::string text = screen_row(shown, row);
  std::string cells;
  int at = 0;  // the column of the character the byte belongs to
  for (const char c : text) {
    // Bytes of the form 10xxxxxx continue a character; any other byte starts the next column. In
    // "é!" the bytes C3 A9 21 belong to columns 1, 1 and 2.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++at;
    if (at >= column && at < column + count) cells += c;
  }
  return cells;
}

std::string ascii_cells(const nlohmann::json& shown, int row, int column, int count) {
  std::string cells;
  // Continuation bytes, 0x80 to 0xBF, match neither test and are dropped, which leaves one byte a
  // cell: "│A" becomes "#A".
  for (const char c : screen_row(shown, row)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) cells += c;
    if (byte >= 0xC0) cells += '#';  // the first byte of any other character
  }
  return cells.substr(index(column), static_cast<std::size_t>(count));
}

std::string marked_row(const nlohmann::json& shown, int row, std::string_view mark) {
  std::string text = screen_row(shown, row);
  // The search starts from the front after each replacement, so `mark` must not contain U+FFFD
  // itself or the loop would not end.
  for (std::size_t at = text.find(not_a_character); at != std::string::npos;
       at = text.find(not_a_character))
    text.replace(at, not_a_character.size(), mark);
  return text;
}

int attribute(const nlohmann::json& shown, int row, int column) {
  return std::stoi(attribute_hex(shown, row, column), nullptr, 16);
}

std::string attribute_hex(const nlohmann::json& shown, int row, int column) {
  const auto& attrs = shown.at("screen").at("attrs");
  // A cell takes two digits, so column 3 starts at offset 4.
  return attrs.at(index(row)).get<std::string>().substr(2 * index(column), 2);
}

char text_colour(const nlohmann::json& shown, int row, int column) {
  const auto& colours = shown.at("screen").at("text_fg");
  return colours.at(index(row)).get<std::string>().at(index(column));
}

std::string text_colours(const nlohmann::json& shown, int row, int column, int count) {
  const auto& colours = shown.at("screen").at("text_fg");
  return colours.at(index(row))
      .get<std::string>()
      .substr(index(column), static_cast<std::size_t>(count));
}

char pixel(const nlohmann::json& shown, int x, int y) {
  const auto& lines = shown.at("screen").at("pixels");
  // Pixels count from 0, so x and y are used without index().
  return lines.at(static_cast<std::size_t>(y)).get<std::string>().at(static_cast<std::size_t>(x));
}

// A box with x1 < x0 or y1 < y0 holds no pixels and gives true.
bool all_pixels(const nlohmann::json& shown, int x0, int y0, int x1, int y1, char colour) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (pixel(shown, x, y) != colour) return false;
  return true;
}

std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

std::string trimmed(std::string text) {
  // For a text of blanks alone the search gives npos, and npos + 1 wraps to 0, so everything is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace testsupport

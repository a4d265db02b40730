// The screen of the virtual PC as terminal cells: 80 columns and 25 rows, each
// cell a character with a foreground and a background of the 16 PC colours
// and blink. The 40-column screen and the 320x200 screen (40 text cells a
// row) take two terminal columns a cell.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/machine.h"

namespace frontends::terminal {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;

struct Cell {
  // U'\0': the right half of a two-column character in the cell on the left.
  char32_t character = U' ';
  std::uint8_t foreground = 7;  // PC colour 0-15
  std::uint8_t background = 0;  // PC colour 0-15
  bool blink = false;
  bool operator==(const Cell&) const = default;
};

using Cells = std::array<Cell, screen_rows * screen_columns>;

inline Cell& at(Cells& cells, int row, int column) {
  return cells[static_cast<std::size_t>(row * screen_columns + column)];
}
inline const Cell& at(const Cells& cells, int row, int column) {
  return cells[static_cast<std::size_t>(row * screen_columns + column)];
}

// Cells of any size, row after row: the picture of a larger terminal.
struct Grid {
  Grid() = default;
  Grid(int columns_, int rows_)
      : columns(columns_), rows(rows_), cells(static_cast<std::size_t>(columns_ * rows_)) {}
  int columns = 0;
  int rows = 0;
  std::vector<Cell> cells;
  Cell& at(int row, int column) { return cells[static_cast<std::size_t>(row * columns + column)]; }
  const Cell& at(int row, int column) const {
    return cells[static_cast<std::size_t>(row * columns + column)];
  }
  bool operator==(const Grid&) const = default;
};

// The character a terminal shows for a code page 437 code (NUL as a blank).
char32_t shown_character(std::uint8_t code);

// How a cell of the 40-column screens takes its two terminal columns: the
// character and a blank, the full-width form of a printable ASCII character
// (U+FF01-U+FF5E) across both, or the character on a double-width line (the
// terminal draws every character of the row twice as wide; the text screen
// only: on the graphics screen, whose rows mix text and picture, spaced).
enum class Forty { spaced, full_width, double_width };

// Writes the character of a 40-column cell and what follows it into `left`
// and `right`.
void forty_column_cell(Cell cell, std::uint8_t code, Forty forty, Cell& left, Cell& right);

// The text screen, cell for cell; on the 40-column screen each cell takes two
// terminal columns as `forty` says.
void text_cells(const platform::Machine& machine, Cells& cells, Forty forty = Forty::spaced);

// The PC colour (0-15) that graphics colour 0-3 shows with the machine's
// background and palette.
std::uint8_t graphics_pc_colour(const platform::Machine& machine, int colour);

// The graphics screen: a text cell where a character is printed and still
// shown becomes that character (then a blank) in its colour over colour 0;
// a cell all of colour 0 becomes blanks; every other cell is taken from
// `picture`, the picture drawn with block symbols.
void graphics_cells(const platform::Machine& machine, const Cells& picture, Cells& cells,
                    Forty forty = Forty::spaced);

// The text cells of the graphics screen that show a character other than a
// blank (as graphics_cells finds them), 40 a row from the top left.
using Letters = std::bitset<static_cast<std::size_t>(platform::graphics_columns* screen_rows)>;
Letters graphics_letters(const platform::Machine& machine);

// The same on a finer picture of `grid.columns` x `grid.rows` cells, drawn
// with the pixels of the letters taken as colour 0: each character shown
// takes the two terminal cells from letter_cell; the rest of the block its
// text cell covers keeps the picture, which there holds what the
// neighbouring cells' pixels put into it.
void graphics_cells(const platform::Machine& machine, Grid& grid, Forty forty = Forty::spaced);

// The terminal cell (row, column from 0) of a `columns` x `rows` picture where
// the character of text cell `row`, `column` (from 0) begins: the one under
// the middle of the glyph, so that a line drawn just above or below the text
// stays in the cells beside it. On 80x25 cells it is the text cell's own.
std::pair<int, int> letter_cell(int row, int column, int columns, int rows);

}  // namespace frontends::terminal

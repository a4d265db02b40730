// The screen of the virtual PC as terminal cells: 80 columns and 25 rows, each
// cell a character with a foreground and a background of the 16 PC colours
// and blink. The 40-column screen and the 320x200 screen (40 text cells a
// row) take two terminal columns a cell.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"

namespace frontends::terminal {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;

struct Cell {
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

// The character a terminal shows for a code page 437 code (NUL as a blank).
char32_t shown_character(std::uint8_t code);

// The text screen, cell for cell; on the 40-column screen each cell is its
// character followed by a blank in the cell's colours.
void text_cells(const platform::Machine& machine, Cells& cells);

// The PC colour (0-15) that graphics colour 0-3 shows with the machine's
// background and palette.
std::uint8_t graphics_pc_colour(const platform::Machine& machine, int colour);

// The graphics screen: a text cell where a character is printed and still
// shown becomes that character (then a blank) in its colour over colour 0;
// a cell all of colour 0 becomes blanks; every other cell is taken from
// `picture`, the picture drawn with block symbols.
void graphics_cells(const platform::Machine& machine, const Cells& picture, Cells& cells);

}  // namespace frontends::terminal

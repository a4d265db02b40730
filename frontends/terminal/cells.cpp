/*
 * Turns the machine's screen memory into terminal cells. Text mode unpacks the character and
 * attribute of a cell directly; graphics mode asks platform::recognise_cell for a character and
 * otherwise keeps the block picture. Both use forty_column_cell where one cell fills two terminal
 * columns. For a Grid the order matters: graphics_letters first, then PictureDrawer::draw with
 * those letters blanked, then graphics_cells to write the characters over the picture.
 */
#include "frontends/terminal/cells.h"

#include <optional>
#include <utility>

#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/render.h"

namespace frontends::terminal {

namespace {

// The square root is left out, since only the order of the distances matters.
int squared_distance(const platform::Rgb& a, const platform::Rgb& b) {
  const int r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b;
  return r * r + g * g + bl * bl;
}

}  // namespace

// Code 0 has to become a blank here, because U'\0' in a Cell marks the right half of a wide
// character.
char32_t shown_character(std::uint8_t code) {
  return code == 0 ? U' ' : platform::cp437_to_unicode(code);
}

// `cell` comes by value and brings the colours and blink, so both halves get the same ones
// whatever the character.
void forty_column_cell(Cell cell, std::uint8_t code, Forty forty, Cell& left, Cell& right) {
  if (forty == Forty::full_width && code >= 0x21 && code <= 0x7E) {
    // The full-width forms follow ASCII order: 'A' (0x41) gives 0xFF01 + 0x20 = U+FF21. A space is
    // outside the range and becomes two blanks below.
    cell.character = static_cast<char32_t>(0xFF01 + (code - 0x21));
    left = cell;
    cell.character = U'\0';
    right = cell;
    return;
  }
  cell.character = shown_character(code);
  left = cell;
  cell.character = forty == Forty::double_width ? U'\0' : U' ';
  right = cell;
}

void text_cells(const platform::Machine& machine, Cells& cells, Forty forty) {
  // Every width but 40 counts as 80, so `span` is 2 or 1.
  const int columns = machine.width == 40 ? 40 : 80;
  const int span = screen_columns / columns;
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      // Rows lie platform::max_columns apart, also when 40 columns are shown.
      const platform::TextCell& text =
          machine.text[static_cast<std::size_t>(row * platform::max_columns + column)];
      Cell cell;
      cell.character = shown_character(text.character);
      cell.foreground = static_cast<std::uint8_t>(text.attribute & 15);
      // Bit 7 is blink, which leaves three bits for the background (0-7): attribute 0x9E is
      // foreground 14 on background 1, blinking.
      cell.background = static_cast<std::uint8_t>((text.attribute >> 4) & 7);
      cell.blink = (text.attribute & 0x80) != 0;
      if (span == 2)
        forty_column_cell(cell, text.character, forty, at(cells, row, column * span),
                          at(cells, row, column * span + 1));
      else
        at(cells, row, column) = cell;
    }
  }
}

std::uint8_t graphics_pc_colour(const platform::Machine& machine, int colour) {
  const platform::Rgb wanted = platform::graphics_colour(machine, colour);
  int best = 0;
  for (int pc = 1; pc < 16; ++pc) {
    // The strict comparison leaves a tie with the lower PC colour.
    if (squared_distance(platform::text_colour(pc), wanted) <
        squared_distance(platform::text_colour(best), wanted))
      best = pc;
  }
  return static_cast<std::uint8_t>(best);
}

namespace {

// The text cell of the graphics screen at `row`, `column` (from 0) as a cell
// of the terminal, or none where the cell holds a picture.
std::optional<std::pair<Cell, std::uint8_t>> graphics_text(const platform::Machine& machine,
                                                           int row, int column) {
  // recognise_cell takes row and column from 1, and a negative result means no character.
  const int code = platform::recognise_cell(machine, row + 1, column + 1);
  if (code < 0) return std::nullopt;
  const std::uint8_t paper = graphics_pc_colour(machine, 0);
  const std::size_t place = static_cast<std::size_t>(row * platform::graphics_columns + column);
  Cell cell;
  // A blank takes the paper as its foreground too, so it doesn't depend on the colour stored for
  // its place.
  cell.foreground =
      code == 32 ? paper : graphics_pc_colour(machine, machine.graphics_char_colour[place] & 3);
  cell.background = paper;
  return std::pair{cell, static_cast<std::uint8_t>(code)};
}

}  // namespace

void graphics_cells(const platform::Machine& machine, const Cells& picture, Cells& cells,
                    Forty forty) {
  if (forty == Forty::double_width) forty = Forty::spaced;  // a row mixes text and picture
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < platform::graphics_columns; ++column) {
      Cell& left = at(cells, row, 2 * column);
      Cell& right = at(cells, row, 2 * column + 1);
      const auto text = graphics_text(machine, row, column);
      if (!text) {
        left = at(picture, row, 2 * column);
        right = at(picture, row, 2 * column + 1);
        continue;
      }
      forty_column_cell(text->first, text->second, forty, left, right);
    }
  }
}

// Bit row * 40 + column is set for a letter; PictureDrawer::draw clears that cell's 8x8 pixels, so
// the glyph isn't drawn a second time as blocks.
Letters graphics_letters(const platform::Machine& machine) {
  Letters letters;
  for (int row = 0; row < screen_rows; ++row)
    for (int column = 0; column < platform::graphics_columns; ++column) {
      const int code = platform::recognise_cell(machine, row + 1, column + 1);
      if (code >= 0 && code != 32)
        letters.set(static_cast<std::size_t>(row * platform::graphics_columns + column));
    }
  return letters;
}

void graphics_cells(const platform::Machine& machine, Grid& grid, Forty forty) {
  if (forty == Forty::double_width) forty = Forty::spaced;  // a row mixes text and picture
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < platform::graphics_columns; ++column) {
      const auto text = graphics_text(machine, row, column);
      // Blanks are skipped as well, so the picture already in the grid stays there.
      if (!text || text->second == 32) continue;
      const auto [y, x] = letter_cell(row, column, grid.columns, grid.rows);
      // The grid must be wide enough for x + 1: at 80 columns the last letter takes 78 and 79.
      forty_column_cell(text->first, text->second, forty, grid.at(y, x), grid.at(y, x + 1));
    }
  }
}

// On 160x50 cells, text cell (1, 1) covers rows 2-3 and columns 4-7; the result is 12 * 50 / 200 =
// 3 and 10 * 160 / 320 = 5, so the letter takes columns 5 and 6.
std::pair<int, int> letter_cell(int row, int column, int columns, int rows) {
  // The cell under the middle of the glyph's height, and the first of the
  // two under the middle of its width.
  return {(row * 8 + 4) * rows / platform::graphics_height,
          (column * 8 + 2) * columns / platform::graphics_width};
}

}  // namespace frontends::terminal

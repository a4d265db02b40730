#include "frontends/terminal/cells.h"

#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/render.h"

namespace frontends::terminal {

namespace {

int squared_distance(const platform::Rgb& a, const platform::Rgb& b) {
  const int r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b;
  return r * r + g * g + bl * bl;
}

}  // namespace

char32_t shown_character(std::uint8_t code) {
  return code == 0 ? U' ' : platform::cp437_to_unicode(code);
}

void text_cells(const platform::Machine& machine, Cells& cells) {
  const int columns = machine.width == 40 ? 40 : 80;
  const int span = screen_columns / columns;
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const platform::TextCell& text =
          machine.text[static_cast<std::size_t>(row * platform::max_columns + column)];
      Cell cell;
      cell.character = shown_character(text.character);
      cell.foreground = static_cast<std::uint8_t>(text.attribute & 15);
      cell.background = static_cast<std::uint8_t>((text.attribute >> 4) & 7);
      cell.blink = (text.attribute & 0x80) != 0;
      at(cells, row, column * span) = cell;
      if (span == 2) {
        cell.character = U' ';
        at(cells, row, column * span + 1) = cell;
      }
    }
  }
}

std::uint8_t graphics_pc_colour(const platform::Machine& machine, int colour) {
  const platform::Rgb wanted = platform::graphics_colour(machine, colour);
  int best = 0;
  for (int pc = 1; pc < 16; ++pc) {
    if (squared_distance(platform::text_colour(pc), wanted) <
        squared_distance(platform::text_colour(best), wanted))
      best = pc;
  }
  return static_cast<std::uint8_t>(best);
}

void graphics_cells(const platform::Machine& machine, const Cells& picture, Cells& cells) {
  const std::uint8_t paper = graphics_pc_colour(machine, 0);
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < platform::graphics_columns; ++column) {
      const int code = platform::recognise_cell(machine, row + 1, column + 1);
      Cell& left = at(cells, row, 2 * column);
      Cell& right = at(cells, row, 2 * column + 1);
      if (code < 0) {
        left = at(picture, row, 2 * column);
        right = at(picture, row, 2 * column + 1);
        continue;
      }
      const std::size_t place = static_cast<std::size_t>(row * platform::graphics_columns + column);
      Cell cell;
      cell.character = code == 32 ? U' ' : shown_character(static_cast<std::uint8_t>(code));
      cell.foreground =
          code == 32 ? paper : graphics_pc_colour(machine, machine.graphics_char_colour[place] & 3);
      cell.background = paper;
      left = cell;
      cell.character = U' ';
      right = cell;
    }
  }
}

}  // namespace frontends::terminal

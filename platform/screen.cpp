/*
 * Keeps the cursor, the colours and the cells of the machine's screen consistent while screens are
 * selected and text is printed. Selecting a screen sets mode, width and colours and then clears;
 * printing sends each character through put_character(), which wraps through next_row() and
 * scrolls at the bottom. On the graphics screen the drawing, clearing and scrolling are handed to
 * the graphics functions.
 */
#include "platform/screen.h"

#include "platform/graphics.h"

namespace platform {

Machine new_machine() {
  Machine machine{};
  select_text_screen(machine, 80);
  // Selecting the screen has counted as a change; a new machine starts from 0.
  machine.change_counter = 0;
  return machine;
}

// Foregrounds from 16 up are the blinking ones: foreground 30 on background 1 gives 14 | 0x10 |
// 0x80 = 0x9E.
std::uint8_t current_attribute(const Machine& machine) {
  return static_cast<std::uint8_t>((machine.foreground & 15) | ((machine.background & 7) << 4) |
                                   (machine.foreground >= 16 ? 0x80 : 0));
}

void clear_screen(Machine& machine) {
  if (machine.mode == Mode::graphics) {
    clear_graphics(machine);
  } else {
    const TextCell blank{32, current_attribute(machine)};
    machine.text.fill(blank);
  }
  machine.cursor_row = 1;
  machine.cursor_column = 1;
  machine.wrap_pending = 0;
  touch(machine);
}

void select_text_screen(Machine& machine, int columns) {
  // Colours are reset only when coming from another mode; a mere change of width keeps them. This
  // must precede clear_screen(), whose blanks take the current colours.
  if (machine.mode != Mode::text) {
    machine.foreground = 7;
    machine.background = 0;
  }
  machine.mode = Mode::text;
  machine.width = static_cast<std::uint8_t>(columns == 40 ? 40 : 80);
  clear_screen(machine);
}

void select_graphics_screen(Machine& machine) {
  machine.mode = Mode::graphics;
  machine.width = graphics_columns;
  machine.background = 0;
  machine.palette = 1;
  machine.graphics_text = 3;
  machine.last_x = 0;
  machine.last_y = 0;
  clear_screen(machine);
}

namespace {

void scroll_text(Machine& machine) {
  const auto row_cells = static_cast<std::size_t>(max_columns);
  // Copying upwards in place is sound because each source lies one row ahead of its target.
  for (std::size_t i = 0; i + row_cells < machine.text.size(); ++i)
    machine.text[i] = machine.text[i + row_cells];
  const TextCell blank{32, current_attribute(machine)};
  for (std::size_t i = machine.text.size() - row_cells; i < machine.text.size(); ++i)
    machine.text[i] = blank;
}

void next_row(Machine& machine) {
  machine.cursor_column = 1;
  if (machine.cursor_row < text_rows) {
    ++machine.cursor_row;
  } else if (machine.mode == Mode::graphics) {
    scroll_graphics(machine);
  } else {
    scroll_text(machine);
  }
}

void put_character(Machine& machine, std::uint8_t code) {
  if (machine.wrap_pending) {
    machine.wrap_pending = 0;
    next_row(machine);
  }
  if (machine.mode == Mode::graphics) {
    draw_graphics_char(machine, machine.cursor_row, machine.cursor_column, code,
                       machine.graphics_text);
  } else {
    const auto at = static_cast<std::size_t>((machine.cursor_row - 1) * max_columns +
                                             (machine.cursor_column - 1));
    machine.text[at] = TextCell{code, current_attribute(machine)};
  }
  // After the last column the cursor stays there and only the flag is set; the next character
  // performs the wrap.
  if (machine.cursor_column >= machine.width) {
    machine.wrap_pending = 1;
  } else {
    ++machine.cursor_column;
  }
}

}  // namespace

void print_text(Machine& machine, std::string_view text, bool line_end) {
  for (const char c : text) put_character(machine, static_cast<std::uint8_t>(c));
  if (line_end) {
    // Dropping the pending wrap makes a full row followed by a line end advance one row, not two.
    machine.wrap_pending = 0;
    next_row(machine);
  }
  touch(machine);
}

}  // namespace platform

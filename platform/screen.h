// The text side of the screen, shared by the console and the tools: screen
// selection, the cursor, and printing with wrap and scroll on both screens.
#pragma once

#include <string_view>

#include "platform/machine.h"

namespace platform {

// Selects a screen as a controller leaves it: cleared; the graphics screen with
// background 0, palette 1 and graphics text colour 3; the cursor at row 1, column 1.
void select_text_screen(Machine& machine, int columns);
void select_graphics_screen(Machine& machine);
void clear_screen(Machine& machine);

// Characters go at the cursor, which moves right; past the last column the
// text wraps to the next row (deferred until the next character, so text that
// ends in the last column does not wrap); a line end goes to column 1 of the
// next row; going past row 25 scrolls the screen up. `text` is code page 437.
void print_text(Machine& machine, std::string_view text, bool line_end);

// The attribute byte of the current colours on the text screen.
std::uint8_t current_attribute(const Machine& machine);

// Marks the machine as changed, for front ends.
inline void touch(Machine& machine) {
  ++machine.change_counter;
}

}  // namespace platform

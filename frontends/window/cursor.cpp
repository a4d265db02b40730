/*
 * Turns the machine's one-based cursor position into a zero-based place, or none when it is
 * hidden, outside text mode or off the screen.
 */
#include "frontends/window/cursor.h"

namespace frontends::window {

std::optional<CursorPlace> cursor_place(const platform::Machine& machine) {
  if (machine.cursor_visible == 0 || machine.mode != platform::Mode::text) return std::nullopt;
  CursorPlace place;
  place.columns = machine.width == 40 ? 40 : 80;
  place.row = machine.cursor_row - 1;
  place.column = machine.cursor_column - 1;
  if (place.row < 0 || place.row >= platform::text_rows || place.column < 0 ||
      place.column >= place.columns)
    return std::nullopt;
  // Rows are max_columns cells apart, even on 40 columns.
  place.cell = static_cast<std::size_t>(place.row * platform::max_columns + place.column);
  return place;
}

}  // namespace frontends::window

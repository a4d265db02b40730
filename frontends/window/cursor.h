// Where the window draws the text cursor. The machine it reads is a copy of
// the live area, which the programs write: a row or column outside the screen
// (an odd value, or an area a program is writing) shows no cursor at all
// rather than reading past the text cells.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/machine.h"

namespace frontends::window {

struct CursorPlace {
  int row = 0;           // 0-24
  int column = 0;        // 0 to columns - 1
  int columns = 80;      // 40 or 80
  std::size_t cell = 0;  // the cursor's cell in Machine::text
};

// The cursor's place when a text cursor is shown inside the screen.
std::optional<CursorPlace> cursor_place(const platform::Machine& machine);

}  // namespace frontends::window

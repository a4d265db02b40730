// The screen as a person sees it, pixel exact: the text screen from the 8x16
// font (80 columns: 640x400; 40 columns: each cell 16 pixels wide, 640x400),
// the graphics screen from its framebuffer (320x200) in the colours of its
// background and palette.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace platform {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The 16 colours of the text palette.
Rgb text_colour(int colour);
// The colour a person sees for graphics colour 0-3 with this background and palette.
Rgb graphics_colour(const Machine& machine, int colour);

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row-major
};

// Blinking characters are drawn in their shown phase; the cursor is not drawn.
Picture render_screen(const Machine& machine);

}  // namespace platform

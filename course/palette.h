// The four colours a picture's program shows for graphics colours 0 to 3.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/render.h"

namespace authoring {

using Palette = std::array<platform::Rgb, 4>;

// The colours of the 320x200 screen with this palette (0 or 1) and
// background colour (0-15); colour 0 is the background.
Palette screen_palette(int palette, int background);

// Four colours "A,B,C,D", each a colour number of the text palette (0-15) or
// "#RRGGBB"; throws std::runtime_error with the reason.
Palette parse_colours(std::string_view text);

// The graphics colour whose shown colour is nearest (in RGB); of equally
// near ones, the lowest number.
std::uint8_t nearest_colour(const Palette& palette, platform::Rgb colour);

}  // namespace authoring

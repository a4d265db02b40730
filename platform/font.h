// Code page 437 glyphs taken from the system's console fonts at build time.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

// Rows of a glyph, the leftmost pixel in the top bit.
const std::array<std::uint8_t, 8>& glyph8(std::uint8_t code);
const std::array<std::uint8_t, 16>& glyph16(std::uint8_t code);

}  // namespace platform

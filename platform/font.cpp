#include "platform/font.h"

namespace platform {

namespace font_data {
// Generated at build time from the system's console fonts (fontgen.cpp).
extern const std::array<std::array<std::uint8_t, 8>, 256> glyphs8;
extern const std::array<std::array<std::uint8_t, 16>, 256> glyphs16;
}  // namespace font_data

const std::array<std::uint8_t, 8>& glyph8(std::uint8_t code) {
  return font_data::glyphs8[code];
}

const std::array<std::uint8_t, 16>& glyph16(std::uint8_t code) {
  return font_data::glyphs16[code];
}

}  // namespace platform

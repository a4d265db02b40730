/*
 * Converts between code page 437 bytes and Unicode with two tables that, with ASCII between them,
 * cover all 256 codes. Going to Unicode is a direct index; going back searches the tables and then
 * tries a few lookalikes. The string functions apply these one character at a time, with
 * append_utf8 writing the UTF-8 for both results and error messages.
 */
#include "platform/cp437.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace platform {

namespace {

// Codes 0-31, then 127-255; 32-126 are ASCII.
constexpr std::array<char32_t, 32> low{U'\0', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•',
                                       U'◘',  U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
                                       U'►',  U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨',
                                       U'↑',  U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};

// Index 0 is code 127 and index 128 is code 255. Order is the whole meaning: a missing entry would
// shift all later codes, and the compiler would accept it, filling the end with zero.
constexpr std::array<char32_t, 129> high{
    U'⌂', U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç',     U'ê', U'ë', U'è', U'ï', U'î', U'ì',
    U'Ä', U'Å', U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û',     U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£',
    U'¥', U'₧', U'ƒ', U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ',     U'ª', U'º', U'¿', U'⌐', U'¬', U'½',
    U'¼', U'¡', U'«', U'»', U'░', U'▒', U'▓', U'│', U'┤',     U'╡', U'╢', U'╖', U'╕', U'╣', U'║',
    U'╗', U'╝', U'╜', U'╛', U'┐', U'└', U'┴', U'┬', U'├',     U'─', U'┼', U'╞', U'╟', U'╚', U'╔',
    U'╩', U'╦', U'╠', U'═', U'╬', U'╧', U'╨', U'╤', U'╥',     U'╙', U'╘', U'╒', U'╓', U'╫', U'╪',
    U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀', U'α', U'ß',     U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ',
    U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩', U'≡',     U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷',
    U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0'};

}  // namespace

char32_t cp437_to_unicode(std::uint8_t code) {
  if (code < 32) return low[code];
  if (code < 127) return code;
  return high[code - 127];
}

// Returns nothing when the character has no code. Several characters can share one: both U+000A
// and '◙' give 10.
std::optional<std::uint8_t> unicode_to_cp437(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<std::uint8_t>(c);
  if (c < 32) return static_cast<std::uint8_t>(c);  // control characters stand for their codes
  // Starts at 1 because entry 0 is U+0000, already handled above.
  for (std::size_t i = 1; i < low.size(); ++i)
    if (low[i] == c) return static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < high.size(); ++i)
    if (high[i] == c) return static_cast<std::uint8_t>(127 + i);
  // Lookalikes people type for the same glyphs.
  if (c == U'β') return 225;
  if (c == U'Π' || c == U'∏') return 227;
  if (c == U'∑') return 228;
  if (c == U'Ω') return 234;
  if (c == U'∈') return 238;
  return std::nullopt;
}

// Picks the shortest form for the value. 'é', U+00E9, becomes 0xC0 | 3 and 0x80 | 0x29, the bytes
// C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Control codes come out as glyphs too, so a byte 10 becomes '◙' and not a line break.
std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(c)));
  return out;
}

std::string utf8_to_cp437(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // Unsigned, because where char is signed a byte such as 0xC3 would be negative and pass the
    // ASCII test below.
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t c = 0;
    std::size_t length = 1;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      c = lead & 0x1F, length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0F, length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      c = lead & 0x07, length = 4;
    } else {
      throw std::runtime_error("the text is not valid UTF-8 (byte " + std::to_string(i + 1) + ")");
    }
    // Checked before the loop, which then can index the following bytes without leaving the text.
    if (i + length > text.size())
      throw std::runtime_error("the text is not valid UTF-8 (it ends inside a character)");
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80)
        throw std::runtime_error("the text is not valid UTF-8 (byte " + std::to_string(i + k + 1) +
                                 ")");
      // Each following byte adds 6 bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9, which is code
      // 130.
      c = (c << 6) | (next & 0x3F);
    }
    const auto code = unicode_to_cp437(c);
    // Tests for an absent code; code 0 is a valid result and passes.
    if (!code) {
      std::string shown;
      append_utf8(shown, c);
      char hex[16] = {};
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
      throw std::runtime_error("the character \"" + shown + "\" (" + hex +
                               ") has no code in code page 437");
    }
    out += static_cast<char>(*code);
    i += length;
  }
  return out;
}

}  // namespace platform

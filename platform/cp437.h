// Code page 437 and Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character of a code page 437 code: codes 1-31 and 127 as their
// glyphs (smileys, arrows, the house), 0 as U+0000.
char32_t cp437_to_unicode(std::uint8_t code);
std::optional<std::uint8_t> unicode_to_cp437(char32_t c);

std::string cp437_to_utf8(std::string_view text);
// An error names the first character that has no code.
std::string utf8_to_cp437(std::string_view text);

void append_utf8(std::string& out, char32_t c);

}  // namespace platform

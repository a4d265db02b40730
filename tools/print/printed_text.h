// The printed bytes as characters: code page 437 through the same table the
// screen uses, so that the paper shows what the learner saw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace print {

// The character a code stands for on paper; code 0 is a blank.
char32_t printed_character(std::uint8_t code);

// The bytes as UTF-8 text for a spooler: CR, LF and FF stay the controls
// they are, every other code becomes its character.
std::string spooler_text(std::string_view bytes);

}  // namespace print

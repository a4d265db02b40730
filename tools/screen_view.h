// What the screen of a machine shows, as text: the rows a person reads and,
// for the graphics screen, which colour each recognised character has.
#pragma once

#include <string>
#include <vector>

#include "platform/machine.h"

namespace tools {

// 25 rows of `width` characters, UTF-8. The text screen gives its characters;
// the graphics screen the characters printed there and still shown, a blank
// for a cell that is all colour 0 and U+FFFD for one that shows anything else.
std::vector<std::string> screen_rows(const platform::Machine& machine);

// Text screen: 25 rows of two hex digits a cell, the attribute byte.
std::vector<std::string> screen_attributes(const platform::Machine& machine);

// Graphics screen: 25 rows of one digit a cell, the colour of the character
// printed there where a character other than a blank is recognised, and "0"
// everywhere else (blank, empty or drawn over).
std::vector<std::string> graphics_text_colours(const platform::Machine& machine);

// Graphics screen: 200 rows of 320 digits 0-3.
std::vector<std::string> graphics_pixels(const platform::Machine& machine);

// The bytes waiting in the keyboard buffer, oldest first.
std::string buffered_key_bytes(const platform::Machine& machine);

}  // namespace tools

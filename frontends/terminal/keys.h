// Keys a terminal delivers, as the PC keys of the keyboard buffer: one byte, or
// NUL and the scan code of an extended key.
#pragma once

#include <string>

namespace frontends::terminal {

// A curses key code (KEY_F(n), KEY_LEFT, ...): its PC key, or "" for a key
// the PC has no key for.
std::string pc_key_for_code(int code);
// A character typed: its PC key ("" when code page 437 has no code for it).
std::string pc_key_for_character(char32_t character);

}  // namespace frontends::terminal

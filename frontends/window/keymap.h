// Keys of the window as PC keys: one byte, or NUL and the scan code of an
// extended key.
#pragma once

#include <SDL_keyboard.h>

#include <string>

namespace frontends::window {

// A key pressed that is not a character (F1-F10, arrows, Enter, Backspace,
// ...), or a control key (Ctrl with a letter): its PC key; "" for a key that
// arrives as text (see pc_key_for_text) or that the PC has no key for.
std::string pc_key_for_press(SDL_Scancode scancode, Uint16 modifiers);
// A character typed (UTF-8 of one text input event): its PC keys, one a
// character; characters code page 437 has no code for are left out.
std::string pc_keys_for_text(const char* utf8);

}  // namespace frontends::window

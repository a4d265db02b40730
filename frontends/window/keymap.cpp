#include "frontends/window/keymap.h"

#include <array>
#include <utility>

#include "platform/cp437.h"

namespace frontends::window {

namespace {

std::string extended(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

// Keys with a PC scan code of their own (extended keys arrive as NUL and it).
constexpr std::array<std::pair<SDL_Scancode, int>, 12> extended_keys{{
    {SDL_SCANCODE_UP, 72},
    {SDL_SCANCODE_DOWN, 80},
    {SDL_SCANCODE_LEFT, 75},
    {SDL_SCANCODE_RIGHT, 77},
    {SDL_SCANCODE_HOME, 71},
    {SDL_SCANCODE_END, 79},
    {SDL_SCANCODE_PAGEUP, 73},
    {SDL_SCANCODE_PAGEDOWN, 81},
    {SDL_SCANCODE_INSERT, 82},
    {SDL_SCANCODE_DELETE, 83},
    {SDL_SCANCODE_F11, 133},
    {SDL_SCANCODE_F12, 134},
}};

}  // namespace

std::string pc_key_for_press(SDL_Scancode scancode, Uint16 modifiers) {
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
    const int n = scancode - SDL_SCANCODE_F1;
    if (modifiers & KMOD_SHIFT) return extended(84 + n);
    if (modifiers & KMOD_CTRL) return extended(94 + n);
    if (modifiers & KMOD_ALT) return extended(104 + n);
    return extended(59 + n);
  }
  for (const auto& [sdl, scan] : extended_keys)
    if (scancode == sdl) return extended(scan);
  switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return "\r";
    case SDL_SCANCODE_BACKSPACE:
      return "\b";
    case SDL_SCANCODE_TAB:
      return modifiers & KMOD_SHIFT ? extended(15) : "\t";
    case SDL_SCANCODE_ESCAPE:
      return "\x1b";
    default:
      break;
  }
  // Ctrl with a letter gives its control code; without Ctrl a letter comes as text.
  if ((modifiers & KMOD_CTRL) && scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return std::string(1, static_cast<char>(1 + scancode - SDL_SCANCODE_A));
  return {};
}

std::string pc_keys_for_text(const char* utf8) {
  std::string keys;
  const std::string_view text(utf8);
  std::size_t i = 0;
  while (i < text.size()) {
    // One UTF-8 sequence: its length from the lead byte.
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    if (c < 32) continue;  // control keys come from the key press
    if (const auto code = platform::unicode_to_cp437(c)) keys += static_cast<char>(*code);
  }
  return keys;
}

}  // namespace frontends::window

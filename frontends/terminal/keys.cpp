/*
 * Translates curses input into PC keyboard strings, with key codes and typed characters handled by
 * separate functions. An empty result means that the PC has no such key.
 */
#include "frontends/terminal/keys.h"

#include <curses.h>

#include <array>
#include <utility>

#include "platform/cp437.h"

namespace frontends::terminal {

namespace {

// Built from a list of chars, as a string made from a C literal would end at the leading NUL.
std::string extended(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

}  // namespace

std::string pc_key_for_code(int code) {
  // F1-F10 are scan codes 59-68, shifted F1-F10 84-93, F11 and F12 133 and 134.
  if (code >= KEY_F(1) && code <= KEY_F(10)) return extended(59 + code - KEY_F(1));
  // F13-F22 stand for shifted F1-F10: KEY_F(15) gives 84 + 2 = 86, shifted F3.
  if (code >= KEY_F(13) && code <= KEY_F(22)) return extended(84 + code - KEY_F(13));
  if (code == KEY_F(11)) return extended(133);
  if (code == KEY_F(12)) return extended(134);
  static constexpr std::array<std::pair<int, int>, 11> scans{{
      {KEY_UP, 72},
      {KEY_DOWN, 80},
      {KEY_LEFT, 75},
      {KEY_RIGHT, 77},
      {KEY_HOME, 71},
      {KEY_END, 79},
      {KEY_PPAGE, 73},
      {KEY_NPAGE, 81},
      {KEY_IC, 82},
      {KEY_DC, 83},
      {KEY_BTAB, 15},
  }};
  for (const auto& [curses, scan] : scans)
    if (code == curses) return extended(scan);
  if (code == KEY_BACKSPACE) return "\b";
  if (code == KEY_ENTER) return "\r";
  return {};
}

std::string pc_key_for_character(char32_t character) {
  switch (character) {
    case U'\n':
    case U'\r':
      return "\r";
    case 127:
    case 8:
      return "\b";
    default:
      break;
  }
  // Other control characters pass unchanged, Ctrl+C as byte 3; Enter and Backspace were settled
  // above.
  if (character < 32) return std::string(1, static_cast<char>(character));
  const auto code = platform::unicode_to_cp437(character);
  if (!code) return {};
  return std::string(1, static_cast<char>(*code));
}

}  // namespace frontends::terminal

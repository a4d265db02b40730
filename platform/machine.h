// The state of the virtual PC: screen memory, colours, cursor, the graphics
// framebuffer, the keyboard buffer and the function key texts. One plain,
// fixed-size value, so that it can live in a shared mapping that every program
// of a session maps (as video memory and the keyboard buffer are on a PC) and
// be saved into the session file as it stands.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <type_traits>

namespace platform {

inline constexpr int text_rows = 25;
inline constexpr int max_columns = 80;
inline constexpr int graphics_width = 320;
inline constexpr int graphics_height = 200;
inline constexpr int graphics_columns = 40;  // 8x8 text cells on the graphics screen
inline constexpr int keyboard_capacity = 256;
inline constexpr int function_key_text_length = 15;

enum class Mode : std::uint8_t { text = 0, graphics = 1 };

struct TextCell {
  std::uint8_t character = 32;
  std::uint8_t attribute = 7;  // foreground low 4 bits, background bits 4-6, blink bit 7
};

struct Machine {
  // Screen.
  Mode mode = Mode::text;
  std::uint8_t width = 80;      // 40 or 80 text columns; 40 on the graphics screen
  std::uint8_t foreground = 7;  // 0-31 (16-31 blink)
  std::uint8_t background = 0;  // text: 0-7; graphics: 0-15
  std::uint8_t border = 0;
  std::uint8_t palette = 1;        // graphics: 0 or 1
  std::uint8_t graphics_text = 3;  // graphics text colour 0-3
  std::uint8_t cursor_row = 1;     // 1-25
  std::uint8_t cursor_column = 1;  // 1-width
  std::uint8_t cursor_visible = 0;
  std::uint8_t cursor_start = 6;
  std::uint8_t cursor_stop = 7;
  std::uint8_t wrap_pending = 0;  // text ended in the last column: wrap at the next character
  std::int16_t last_x = 0;        // the last point of the graphics screen
  std::int16_t last_y = 0;
  std::array<TextCell, text_rows * max_columns> text{};  // row-major, `width` cells a row used
  std::array<std::uint8_t, graphics_width * graphics_height> pixels{};  // colours 0-3
  // Graphics screen: the character printed in each 8x8 cell (0 = none) and its colour.
  std::array<std::uint8_t, text_rows * graphics_columns> graphics_chars{};
  std::array<std::uint8_t, text_rows * graphics_columns> graphics_char_colour{};

  // Keyboard: a ring of bytes; an extended key is NUL and its scan code.
  std::array<std::uint8_t, keyboard_capacity> keys{};
  std::uint32_t key_head = 0;  // next byte to read
  std::uint32_t key_tail = 0;  // next byte to write
  std::array<std::array<std::uint8_t, function_key_text_length + 1>, 10> function_keys{};

  // Bumped at every change of the screen, for front ends.
  std::uint64_t change_counter = 0;
};

static_assert(std::is_trivially_copyable_v<Machine>);

// The machine as a program finds it on a new session: the 80-column text
// screen, cleared, colour 7 on 0, an empty keyboard.
Machine new_machine();

}  // namespace platform

#include "platform/render.h"

#include <array>
#include <cstddef>

#include "platform/font.h"

namespace platform {

namespace {

constexpr int text_picture_width = 640;
constexpr int text_picture_height = 400;
constexpr int glyph_rows = 16;

constexpr std::array<Rgb, 16> text_palette = {{
    {0x00, 0x00, 0x00},  // black
    {0x00, 0x00, 0xAA},  // blue
    {0x00, 0xAA, 0x00},  // green
    {0x00, 0xAA, 0xAA},  // cyan
    {0xAA, 0x00, 0x00},  // red
    {0xAA, 0x00, 0xAA},  // magenta
    {0xAA, 0x55, 0x00},  // brown
    {0xAA, 0xAA, 0xAA},  // light grey
    {0x55, 0x55, 0x55},  // dark grey
    {0x55, 0x55, 0xFF},  // light blue
    {0x55, 0xFF, 0x55},  // light green
    {0x55, 0xFF, 0xFF},  // light cyan
    {0xFF, 0x55, 0x55},  // light red
    {0xFF, 0x55, 0xFF},  // light magenta
    {0xFF, 0xFF, 0x55},  // yellow
    {0xFF, 0xFF, 0xFF},  // white
}};

// Graphics colours 1-3 of the two palettes, as text palette colours.
constexpr std::array<std::array<int, 3>, 2> graphics_palettes = {{
    {2, 4, 6},  // green, red, brown
    {3, 5, 7},  // cyan, magenta, light grey
}};

Picture render_text(const Machine& machine) {
  Picture picture;
  picture.width = text_picture_width;
  picture.height = text_picture_height;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  const int columns = machine.width == 40 ? 40 : 80;
  const int scale = text_picture_width / (columns * 8);  // 2 on the 40-column screen
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const TextCell& cell = machine.text[static_cast<std::size_t>(row * max_columns + column)];
      // A blinking character is drawn in its shown phase: as if it did not blink.
      const Rgb foreground = text_colour(cell.attribute & 15);
      const Rgb background = text_colour((cell.attribute >> 4) & 7);
      const auto& glyph = glyph16(cell.character);
      for (int gy = 0; gy < glyph_rows; ++gy) {
        const std::size_t line = static_cast<std::size_t>(row * glyph_rows + gy) * picture.width;
        for (int px = 0; px < 8 * scale; ++px) {
          const bool on = (glyph[static_cast<std::size_t>(gy)] & (0x80 >> (px / scale))) != 0;
          picture.pixels[line + static_cast<std::size_t>(column * 8 * scale + px)] =
              on ? foreground : background;
        }
      }
    }
  }
  return picture;
}

Picture render_graphics(const Machine& machine) {
  Picture picture;
  picture.width = graphics_width;
  picture.height = graphics_height;
  const std::array<Rgb, 4> colours = {graphics_colour(machine, 0), graphics_colour(machine, 1),
                                      graphics_colour(machine, 2), graphics_colour(machine, 3)};
  picture.pixels.reserve(machine.pixels.size());
  for (const std::uint8_t pixel : machine.pixels) picture.pixels.push_back(colours[pixel & 3]);
  return picture;
}

}  // namespace

Rgb text_colour(int colour) {
  return text_palette[static_cast<std::size_t>(colour & 15)];
}

Rgb graphics_colour(const Machine& machine, int colour) {
  const int c = colour & 3;
  if (c == 0) return text_colour(machine.background & 15);
  return text_colour(graphics_palettes[machine.palette & 1][static_cast<std::size_t>(c - 1)]);
}

Picture render_screen(const Machine& machine) {
  return machine.mode == Mode::graphics ? render_graphics(machine) : render_text(machine);
}

}  // namespace platform

#include "platform/render.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "platform/font.h"

namespace platform {

namespace {

constexpr int text_picture_width = 640;
constexpr int text_picture_height = 400;
constexpr int glyph_rows = 16;
constexpr int graphics_cell = 8;  // pixels a side of a text cell on the 320x200 screen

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

// Sets a pixel; true when that changed it.
bool put(Picture& picture, std::size_t at, Rgb colour) {
  if (picture.pixels[at] == colour) return false;
  picture.pixels[at] = colour;
  return true;
}

// One text cell (a 40-column cell `scale` 2 times as wide); true when any of
// its pixels changed. A blinking character is drawn in its shown phase: as if
// it did not blink.
bool draw_text_cell(Picture& picture, int row, int column, int scale, TextCell cell) {
  const Rgb foreground = text_colour(cell.attribute & 15);
  const Rgb background = text_colour((cell.attribute >> 4) & 7);
  const auto& glyph = glyph16(cell.character);
  bool changed = false;
  for (int gy = 0; gy < glyph_rows; ++gy) {
    const std::size_t line = static_cast<std::size_t>(row * glyph_rows + gy) * picture.width +
                             static_cast<std::size_t>(column * 8 * scale);
    const unsigned bits = glyph[static_cast<std::size_t>(gy)];
    for (int px = 0; px < 8 * scale; ++px) {
      const bool on = (bits & (0x80u >> (px / scale))) != 0;
      changed = put(picture, line + static_cast<std::size_t>(px), on ? foreground : background) ||
                changed;
    }
  }
  return changed;
}

// One 8x8 cell of the 320x200 screen whose top left pixel is (left, top);
// true when any of its pixels changed.
bool draw_graphics_cell(Picture& picture, const Machine& machine, int top, int left,
                        const std::array<Rgb, 4>& colours) {
  bool changed = false;
  for (int y = top; y < top + graphics_cell; ++y)
    for (int x = left; x < left + graphics_cell; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * graphics_width + x);
      changed = put(picture, at, colours[machine.pixels[at] & 3]) || changed;
    }
  return changed;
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
  ScreenRenderer renderer;
  renderer.update(machine);
  return renderer.picture();
}

const Damage& ScreenRenderer::update(const Machine& machine) {
  const bool graphics = machine.mode == Mode::graphics;
  const int columns = machine.width == 40 ? 40 : 80;
  const std::array<Rgb, 4> colours = {graphics_colour(machine, 0), graphics_colour(machine, 1),
                                      graphics_colour(machine, 2), graphics_colour(machine, 3)};
  damage_.tiles.clear();
  damage_.whole = !drawn_ || graphics != graphics_ || (graphics && colours != colours_) ||
                  (!graphics && columns != columns_);
  graphics_ = graphics;
  columns_ = columns;
  colours_ = colours;
  if (damage_.whole) start(machine);
  damage_.columns = picture_.width / tile_width;
  damage_.tile_height = picture_.height / tile_rows;
  if (graphics)
    update_graphics(machine);
  else
    update_text(machine);
  drawn_ = true;
  return damage_;
}

// A new picture of the screen's size; every cell is drawn by the update that
// follows, as the copies of the last drawn cells cannot match them all.
void ScreenRenderer::start(const Machine& machine) {
  picture_.width = graphics_ ? graphics_width : text_picture_width;
  picture_.height = graphics_ ? graphics_height : text_picture_height;
  picture_.pixels.assign(static_cast<std::size_t>(picture_.width) * picture_.height, Rgb{});
  // Unlike any cell the machine can hold: every cell differs.
  for (std::size_t i = 0; i < text_.size(); ++i)
    text_[i] =
        TextCell{static_cast<std::uint8_t>(~machine.text[i].character), machine.text[i].attribute};
  for (std::size_t i = 0; i < pixels_.size(); ++i)
    pixels_[i] = static_cast<std::uint8_t>(~machine.pixels[i]);
}

void ScreenRenderer::update_text(const Machine& machine) {
  const int scale = text_picture_width / (columns_ * tile_width);  // 2 on the 40-column screen
  for (int row = 0; row < text_rows; ++row) {
    const std::size_t first = static_cast<std::size_t>(row * max_columns);
    const std::size_t row_bytes = static_cast<std::size_t>(columns_) * sizeof(TextCell);
    if (std::memcmp(&machine.text[first], &text_[first], row_bytes) == 0) continue;
    for (int column = 0; column < columns_; ++column) {
      const TextCell& cell = machine.text[first + static_cast<std::size_t>(column)];
      TextCell& was = text_[first + static_cast<std::size_t>(column)];
      if (cell.character == was.character && cell.attribute == was.attribute) continue;
      was = cell;
      if (!draw_text_cell(picture_, row, column, scale, cell) || damage_.whole) continue;
      for (int part = 0; part < scale; ++part)
        damage_.tiles.push_back(
            static_cast<std::uint16_t>(row * damage_.columns + column * scale + part));
    }
  }
}

void ScreenRenderer::update_graphics(const Machine& machine) {
  for (int row = 0; row < tile_rows; ++row) {
    const int top = row * graphics_cell;
    std::array<bool, graphics_cell> line_differs{};
    bool any = false;
    for (int y = 0; y < graphics_cell; ++y) {
      const std::size_t at = static_cast<std::size_t>((top + y) * graphics_width);
      line_differs[static_cast<std::size_t>(y)] =
          std::memcmp(&machine.pixels[at], &pixels_[at], graphics_width) != 0;
      any = any || line_differs[static_cast<std::size_t>(y)];
    }
    if (!any) continue;
    for (int column = 0; column < graphics_columns; ++column) {
      const int left = column * graphics_cell;
      bool differs = false;
      for (int y = 0; y < graphics_cell && !differs; ++y) {
        const std::size_t at = static_cast<std::size_t>((top + y) * graphics_width + left);
        differs = line_differs[static_cast<std::size_t>(y)] &&
                  std::memcmp(&machine.pixels[at], &pixels_[at], graphics_cell) != 0;
      }
      if (differs && draw_graphics_cell(picture_, machine, top, left, colours_) && !damage_.whole)
        damage_.tiles.push_back(static_cast<std::uint16_t>(row * damage_.columns + column));
    }
    for (int y = 0; y < graphics_cell; ++y) {
      const std::size_t at = static_cast<std::size_t>((top + y) * graphics_width);
      std::memcpy(&pixels_[at], &machine.pixels[at], graphics_width);
    }
  }
}

}  // namespace platform

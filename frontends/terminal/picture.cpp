#include "frontends/terminal/picture.h"

#include <chafa.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/render.h"

namespace frontends::terminal {

namespace {

platform::Rgb unpack(gint packed) {
  const auto value = static_cast<std::uint32_t>(packed);
  return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value)};
}

int squared_distance(const platform::Rgb& a, const platform::Rgb& b) {
  const int r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b;
  return r * r + g * g + bl * bl;
}

}  // namespace

struct PictureDrawer::Chafa {
  ChafaSymbolMap* symbols = nullptr;
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;
};

PictureDrawer::PictureDrawer(Symbols symbols) : chafa_(std::make_unique<Chafa>()) {
  chafa_->symbols = chafa_symbol_map_new();
  const auto tags = static_cast<ChafaSymbolTags>(
      CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF |
      (symbols == Symbols::sextants ? CHAFA_SYMBOL_TAG_SEXTANT : CHAFA_SYMBOL_TAG_QUAD));
  chafa_symbol_map_add_by_tags(chafa_->symbols, tags);
  chafa_->config = chafa_canvas_config_new();
  chafa_canvas_config_set_canvas_mode(chafa_->config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_pixel_mode(chafa_->config, CHAFA_PIXEL_MODE_SYMBOLS);
  chafa_canvas_config_set_geometry(chafa_->config, screen_columns, screen_rows);
  chafa_canvas_config_set_symbol_map(chafa_->config, chafa_->symbols);
  chafa_canvas_config_set_dither_mode(chafa_->config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(chafa_->config, FALSE);
  chafa_canvas_config_set_work_factor(chafa_->config, 1.0f);
  chafa_->canvas = chafa_canvas_new(chafa_->config);
}

PictureDrawer::~PictureDrawer() {
  chafa_canvas_unref(chafa_->canvas);
  chafa_canvas_config_unref(chafa_->config);
  chafa_symbol_map_unref(chafa_->symbols);
}

void PictureDrawer::draw(const platform::Machine& machine, Cells& cells) {
  std::array<platform::Rgb, 4> colours{};
  std::array<std::uint8_t, 4> pc{};
  for (int c = 0; c < 4; ++c) {
    colours[static_cast<std::size_t>(c)] = platform::graphics_colour(machine, c);
    pc[static_cast<std::size_t>(c)] = graphics_pc_colour(machine, c);
  }
  std::vector<std::uint8_t> rgb;
  rgb.reserve(machine.pixels.size() * 3);
  for (const std::uint8_t pixel : machine.pixels) {
    const platform::Rgb& colour = colours[pixel & 3];
    rgb.insert(rgb.end(), {colour.r, colour.g, colour.b});
  }
  chafa_canvas_draw_all_pixels(chafa_->canvas, CHAFA_PIXEL_RGB8, rgb.data(),
                               platform::graphics_width, platform::graphics_height,
                               platform::graphics_width * 3);
  // The symbol's colours are averages of the pixels they stand for; each is
  // shown as the nearest of the screen's four colours.
  const auto nearest = [&](gint packed) {
    const platform::Rgb wanted = unpack(packed);
    std::size_t best = 0;
    for (std::size_t c = 1; c < 4; ++c)
      if (squared_distance(colours[c], wanted) < squared_distance(colours[best], wanted)) best = c;
    return pc[best];
  };
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < screen_columns; ++column) {
      gint foreground = 0, background = 0;
      chafa_canvas_get_colors_at(chafa_->canvas, column, row, &foreground, &background);
      Cell& cell = at(cells, row, column);
      cell.character = chafa_canvas_get_char_at(chafa_->canvas, column, row);
      cell.foreground = nearest(foreground);
      cell.background = nearest(background);
      cell.blink = false;
    }
  }
}

}  // namespace frontends::terminal

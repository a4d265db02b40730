// The screen as a person sees it, pixel exact: the text screen from the 8x16
// font (80 columns: 640x400; 40 columns: each cell 16 pixels wide, 640x400),
// the graphics screen from its framebuffer (320x200) in the colours of its
// background and palette.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace platform {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The 16 colours of the text palette.
Rgb text_colour(int colour);
// The colour a person sees for graphics colour 0-3 with this background and palette.
Rgb graphics_colour(const Machine& machine, int colour);

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row-major
};

// Blinking characters are drawn in their shown phase; the cursor is not drawn.
Picture render_screen(const Machine& machine);

// The picture cut into tiles 8 pixels wide and a text row high (16 pixels on
// the text screens, 8 on the 320x200 screen): picture.width / 8 tiles a row,
// 25 rows, numbered row-major. A tile of a 40-column cell is half of it.
inline constexpr int tile_width = 8;
inline constexpr int tile_rows = text_rows;

// What an update changed: every tile, or the tiles listed in row-major order.
struct Damage {
  bool whole = false;
  int columns = 0;      // tiles a row
  int tile_height = 0;  // pixels
  std::vector<std::uint16_t> tiles;
  bool empty() const { return !whole && tiles.empty(); }
};

// A picture of the screen kept up to date: each update compares the
// machine's text cells (or its pixels and colours on the 320x200 screen) with
// those last drawn and renders only the cells that differ, so that a key that
// changes one character costs one cell. The picture is always what
// render_screen gives for the last machine.
class ScreenRenderer {
 public:
  // Brings the picture up to `machine`. Everything is drawn again at the
  // first update and after a change of screen, width, background or palette;
  // else the damage lists the tiles whose pixels changed.
  const Damage& update(const Machine& machine);
  const Picture& picture() const { return picture_; }

 private:
  void start(const Machine& machine);
  void update_text(const Machine& machine);
  void update_graphics(const Machine& machine);

  Picture picture_;
  Damage damage_;
  bool drawn_ = false;
  bool graphics_ = false;
  int columns_ = 80;
  std::array<Rgb, 4> colours_{};
  std::array<TextCell, text_rows * max_columns> text_{};
  std::array<std::uint8_t, graphics_width * graphics_height> pixels_{};
};

}  // namespace platform

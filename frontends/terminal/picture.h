// The 320x200 screen drawn with block symbols. Each terminal cell covers a
// block of pixels split into 2x2 (quadrants) or 2x3 (sextants) parts and shows
// two of the colours that are in it: the most frequent colour other than the
// background (colour 0) in the parts that hold it, and the next most frequent
// colour in the rest. A cell with any colour but the background so shows one
// of its own colours, a one-pixel line is never lost, and no colour is ever
// shown as another (as a blend of colours would be).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "frontends/terminal/cells.h"
#include "platform/machine.h"

namespace frontends::terminal {

enum class Symbols { quadrants, sextants };

class PictureDrawer {
 public:
  explicit PictureDrawer(Symbols symbols);

  // The whole graphics screen as 80x25 cells of symbols in the PC colours of
  // the screen's four colours.
  void draw(const platform::Machine& machine, Cells& cells);

  // The same on a grid of `grid.columns` x `grid.rows` cells (at least 80x25):
  // a finer picture in a larger terminal, with the pixels of the text cells
  // in `letters` taken as the background (the characters are shown as text).
  // True when the picture differs from the one this drawer drew last (the
  // grid is left as it was otherwise).
  bool draw(const platform::Machine& machine, Grid& grid, const Letters& letters = {});

 private:
  Symbols symbols_;
  // What the last picture was drawn from (the pixels with the letters taken
  // out), so that an unchanged one is not drawn again.
  std::vector<std::uint8_t> pixels_;
  std::vector<std::uint8_t> next_pixels_;
  std::array<std::uint8_t, 4> colours_{};
  int columns_ = 0;
  int rows_ = 0;
};

}  // namespace frontends::terminal

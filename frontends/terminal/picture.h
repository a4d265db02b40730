// The 320x200 screen drawn with block symbols: each terminal cell covers 4x8
// pixels and shows the symbol and two colours that come closest to them.
#pragma once

#include <memory>

#include "frontends/terminal/cells.h"
#include "platform/machine.h"

namespace frontends::terminal {

enum class Symbols { quadrants, sextants };

class PictureDrawer {
 public:
  explicit PictureDrawer(Symbols symbols);
  ~PictureDrawer();
  PictureDrawer(const PictureDrawer&) = delete;
  PictureDrawer& operator=(const PictureDrawer&) = delete;

  // The whole graphics screen as 80x25 cells of symbols in the PC colours of
  // the screen's four colours.
  void draw(const platform::Machine& machine, Cells& cells);

 private:
  struct Chafa;
  std::unique_ptr<Chafa> chafa_;
};

}  // namespace frontends::terminal

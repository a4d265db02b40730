// The 320x200 screen as a terminal image (sixel or kitty graphics): pixel
// rows 0-191 cover the cells of text rows 1-24 at the screen's full width; row 25, where the
// programs show their prompts, stays terminal cells beside the image, and an
// image that ends above the last row never scrolls the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontends/terminal/detect.h"
#include "platform/machine.h"

namespace frontends::terminal {

inline constexpr int image_rows = 24;

// The size of a terminal cell in pixels.
struct CellSize {
  int width = 8;
  int height = 16;
  bool operator==(const CellSize&) const = default;
};

// The terminal cells an image covers: its top left (row and column from 1)
// and its size in cells.
struct ImagePlace {
  int row = 1;
  int column = 1;
  int columns = 80;
  int rows = image_rows;
  bool operator==(const ImagePlace&) const = default;
};

class ImageWriter {
 public:
  // `pixels` is sixel or kitty.
  explicit ImageWriter(Pixels pixels);
  ~ImageWriter();
  ImageWriter(const ImageWriter&) = delete;
  ImageWriter& operator=(const ImageWriter&) = delete;

  // The bytes that draw the screen's picture at `place` and put the cursor
  // back where it was; "" when the picture, the cell size and the place are
  // those last drawn, unless `again` (the terminal was cleared).
  std::string update(const platform::Machine& machine, CellSize cell, bool again,
                     const ImagePlace& place = {});

  // The bytes that take the image off the screen (a cleared terminal loses a
  // sixel image by itself; a kitty image is deleted), and forget it.
  std::string remove();

 private:
  struct Chafa;
  Pixels pixels_;
  std::unique_ptr<Chafa> chafa_;
  std::vector<std::uint8_t> shown_;  // the picture last drawn, RGB, 320 x 192
  CellSize shown_cell_{};
  ImagePlace shown_place_{};
};

}  // namespace frontends::terminal

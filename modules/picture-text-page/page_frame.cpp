#include "page_frame.h"

#include <string>

#include "frame/fault.h"

namespace picture_text_page {

namespace {

using namespace frame::cells;

void clear_screen(frame::Console& console, const frame::Block& block) {
  console.screen(frame::ScreenMode::graphics);
  const bool override_set =
      block.integer(colour_override_a) != 0 || block.integer(colour_override_b) != 0;
  // The palette stays as the mode left it; the fixed 19 carries the
  // intensity bit, and the console keeps the low four bits.
  console.graphics_color(override_set ? block.integer(colour_table[15]) : 19);
  console.cls();
}

// A double rule along the top (at `top` and two pixels lower) and down the
// left side.
void rule(frame::Console& console, int top) {
  console.line(frame::Point{10, top}, frame::Point{319, top}, 3);
  console.line(frame::Point{12, top + 2}, frame::Point{319, top + 2}, 3);
  console.line(frame::Point{10, top}, frame::Point{10, 199}, 3);
  console.line(frame::Point{12, top + 2}, frame::Point{12, 199}, 3);
}

// The shared picture as the controller left it; its size words must not
// claim more rows than the area holds.
void draw_shared_picture(frame::Console& console, const frame::Block& block) {
  const auto picture = block.bytes(shared_picture);
  const int width_bits = picture[0] | picture[1] << 8;
  const int height = picture[2] | picture[3] << 8;
  const std::size_t needed =
      4 + (static_cast<std::size_t>(width_bits) + 7) / 8 * static_cast<std::size_t>(height);
  if (needed > picture.size())
    frame::fault("picture text page: the shared picture of " + std::to_string(width_bits / 2) +
                 "x" + std::to_string(height) + " pixels needs " + std::to_string(needed) +
                 " bytes, more than the " + std::to_string(picture.size()) +
                 " bytes of shared_picture");
  console.put_image(frame::Point{4, 4}, picture);
}

}  // namespace

void prepare_page(frame::Console& console, const frame::Block& block) {
  const std::string variant = block.str(module_arg[1]);
  if (variant == "1") {
    clear_screen(console, block);
    rule(console, 10);
    draw_shared_picture(console, block);
  } else if (variant == "2" || variant == "4") {
    clear_screen(console, block);
    rule(console, 0);
  }
}

}  // namespace picture_text_page

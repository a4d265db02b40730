// Balloons on the graphics screen: erasing the last one with its tail,
// drawing a new one, and printing lines of block_lines.
#include "frame/basic.h"
#include "modules/picture-response/picture_response.h"

namespace picture_response {

using namespace frame::cells;

namespace {
constexpr int balloon_colour = 1;
constexpr int background = 0;
constexpr int tail_half_width = 20;
}  // namespace

// Clears the last balloon and its tail: the tail lines in the background
// colour, then everything from the erase top down to the balloon bottom. The
// erase top follows the highest balloon top met since it was last set.
void PictureResponse::erase_balloon() {
  if (balloon_.middle == 0) balloon_.middle = 100;
  if (balloon_.y1 < erase_top_) erase_top_ = balloon_.y1;
  const int bottom = balloon_.y2;
  console_.line(frame::Point{balloon_.middle + tail_half_width, bottom}, tail_, background);
  console_.line(std::nullopt, frame::Point{balloon_.middle - tail_half_width, bottom}, background);
  console_.line(frame::Point{1, erase_top_}, frame::Point{319, bottom}, background,
                frame::Shape::filled_box);
}

void PictureResponse::draw_balloon(int lines, int longest, Speaker speaker) {
  erase_balloon();
  if (speaker == Speaker::left) {
    tail_.x = layout_.tail_x_left;
    console_.play("l4n5");
  } else {
    tail_.x = layout_.tail_x_right;
    console_.play("l4n15");
  }
  tail_.y = layout_.tail_y;
  balloon_ = place_balloon(lines, longest, speaker, layout_.balloon_bottom);
  const int bottom = balloon_.y2;
  console_.line(frame::Point{balloon_.x1, balloon_.y1}, frame::Point{balloon_.x2, bottom},
                balloon_colour, frame::Shape::box);
  // The tail, then its top edge in the background colour, which opens it
  // into the balloon.
  const frame::Point tail_right{balloon_.middle + tail_half_width, bottom};
  const frame::Point tail_left{balloon_.middle - tail_half_width, bottom};
  console_.line(tail_right, tail_, balloon_colour);
  console_.line(std::nullopt, tail_left, balloon_colour);
  console_.line(tail_left, tail_right, background);
}

// Line i at row + i - 1, cut so that it stays on the 40-column screen.
void PictureResponse::print_lines(int count, int row, int column) {
  for (int i = 1; i <= count; ++i) {
    console_.locate(row + i - 1, column);
    console_.print(frame::left(block_.str(block_lines[i]), 40 - column));
  }
}

void PictureResponse::set_text_colour(int colour) {
  console_.store_byte(block_.integer(text_colour_loc), colour);
}

}  // namespace picture_response

// The four stage layouts: where the two pictures stand, where the balloons
// end and where their tails point.
#pragma once

#include <string_view>

#include "frame/console.h"

namespace picture_response {

struct Layout {
  frame::Point picture_1;  // top left corners of the left and right picture
  frame::Point picture_2;
  int balloon_bottom = 0;
  int tail_y = 0;
  int tail_x_left = 0;
  int tail_x_right = 0;
  // The balloon top and middle the first erase works with, before any
  // balloon was drawn.
  int first_top = 0;
  int first_middle = 0;
};

// Layout A of the variants 1, 2 and 4; the exact argument "2" moves the right
// picture in and raises the tail tip.
Layout layout_a(std::string_view variant_arg);
// Layout B of variant 3; the left picture "SILM" stands further left and the
// tail tip lower.
Layout layout_b(std::string_view left_picture);
// Layout C of variant 5.
Layout layout_c();
// Layout D of variant 6: the pictures high up and low balloons.
Layout layout_d();

}  // namespace picture_response

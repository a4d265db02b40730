/*
 * Builds the pixel coordinates of a stage from fixed numbers, at most one argument shifting two of
 * them. The scene set-up copies the result, places the pictures by it and seeds the balloon and
 * tail from it.
 */
#include "modules/picture-response/layout.h"

namespace picture_response {

// Only the exact text "2" counts: the right picture goes from x 230 to 200 and the tail tip from y
// 125 to 115.
Layout layout_a(std::string_view variant_arg) {
  const bool moved = variant_arg == "2";
  return Layout{.picture_1 = {10, 80},
                .picture_2 = {moved ? 200 : 230, 80},
                .balloon_bottom = 70,
                .tail_y = moved ? 115 : 125,
                .tail_x_left = 80,
                .tail_x_right = 210,
                .first_top = 17,
                .first_middle = 0};
}

// The match is case-sensitive: "SILM" gives x 1 and tail y 110, "silm" or an empty name 20 and
// 100.
Layout layout_b(std::string_view left_picture) {
  const bool silm = left_picture == "SILM";
  return Layout{.picture_1 = {silm ? 1 : 20, 75},
                .picture_2 = {180, 75},
                .balloon_bottom = 70,
                .tail_y = silm ? 110 : 100,
                .tail_x_left = 95,
                .tail_x_right = 210,
                .first_top = 17,
                .first_middle = 0};
}

Layout layout_c() {
  return Layout{.picture_1 = {70, 75},
                .picture_2 = {180, 75},
                .balloon_bottom = 70,
                .tail_y = 100,
                .tail_x_left = 120,
                .tail_x_right = 190,
                .first_top = 17,
                .first_middle = 150};
}

// With the bottom at 51, a balloon of five lines has its top at y 3.
Layout layout_d() {
  return Layout{.picture_1 = {1, 53},
                .picture_2 = {230, 53},
                .balloon_bottom = 51,
                .tail_y = 140,
                .tail_x_left = 100,
                .tail_x_right = 220,
                .first_top = 0,
                .first_middle = 0};
}

}  // namespace picture_response

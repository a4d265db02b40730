// The four pictures of the page, where each goes and where its caption
// stands; every caption ends in column 38, so the second caption of a row
// covers the right part of the first.
#pragma once

#include <array>
#include <string_view>

#include "frame/console.h"

namespace picture_set_page {

struct PictureSlot {
  std::string_view file;  // ".scr" and image_dir are added
  frame::Point corner;
  int caption_row = 0;
  int caption_column = 0;
  int caption_length = 0;  // 39 - caption_column
};

inline constexpr std::array<PictureSlot, 4> picture_table{{
    {"vagu", {50, 80}, 16, 9, 30},
    {"spec", {190, 80}, 16, 23, 16},
    {"cont", {60, 150}, 23, 5, 34},
    {"nega", {180, 150}, 23, 25, 14},
}};

// A picture file fills at most this many bytes.
inline constexpr std::size_t picture_capacity = 702;

}  // namespace picture_set_page

// The buffers the programs load picture files into, and which of them a
// picture fits.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace authoring {

struct PictureBuffer {
  std::string_view program;
  std::string_view picture;  // what the program loads there
  std::size_t capacity = 0;  // bytes, the size words included
};

// Every buffer, the largest first.
std::span<const PictureBuffer> picture_buffers();
// The buffer a program loads its pictures into (the smallest of its own,
// where it has two: the right speaker of picture-response); nullptr for a
// program that loads none.
const PictureBuffer* picture_buffer_of(std::string_view program);

// "picture-response left speaker (7402), face-selection faces (1002)": the
// buffers a picture file of `size` loaded bytes fits, or "none".
std::string buffers_fitting(std::size_t size);

}  // namespace authoring

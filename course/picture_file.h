// Picture files as the programs load them (the put-image format): a u16 width
// in bits (two bits a pixel), a u16 height, both little-endian, then the rows
// from the top, four pixels a byte from the high bits, each row padded to a
// whole byte. A file saved from the machine's memory starts with a 7-byte
// memory-image header (0xFD, segment, offset, length), which the loader skips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace authoring {

inline constexpr std::size_t memory_header_size = 7;
// The graphics screen: no picture is larger than the screen it is drawn on.
inline constexpr int max_picture_width = 320;
inline constexpr int max_picture_height = 200;

// A picture of graphics colours 0 to 3, one byte a pixel, row-major.
struct ColourPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  std::uint8_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// The bytes of the picture file; the padding bits of a row are 0.
std::string encode_picture(const ColourPicture& picture, bool memory_header);

// The size a program's buffer needs for a picture file (without its
// memory-image header, which the loader drops).
std::size_t loaded_size(std::string_view file);

// Reads a picture file, with or without the memory-image header. A file too
// short for its size words or its rows, or of no pixels, throws
// std::runtime_error with the reason; bytes after the rows are left alone
// (`extra` tells how many there were).
ColourPicture decode_picture(std::string_view file, std::size_t* extra = nullptr);

}  // namespace authoring

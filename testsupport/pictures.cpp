#include "testsupport/pictures.h"

#include <cstddef>

namespace testsupport {

std::string picture_file(int width, int height, int colour, bool memory_header) {
  const int width_bits = 2 * width;
  const int row_bytes = (width_bits + 7) / 8;
  std::string bytes;
  // 0xFD, then segment 0xB800, offset 0 and length 0 (little-endian words):
  // the loader skips the header whatever its words say.
  if (memory_header) bytes = std::string("\xFD\x00\xB8\x00\x00\x00\x00", 7);
  bytes += static_cast<char>(width_bits & 0xFF);
  bytes += static_cast<char>(width_bits >> 8);
  bytes += static_cast<char>(height & 0xFF);
  bytes += static_cast<char>(height >> 8);
  bytes +=
      std::string(static_cast<std::size_t>(row_bytes * height), static_cast<char>(colour * 0x55));
  return bytes;
}

}  // namespace testsupport

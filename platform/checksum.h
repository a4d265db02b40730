// The checksum of a session file: XXH3-64 of its pieces one after another.
// Where the processor has 256-bit vectors it is taken with them, twice as
// fast; the value is the same either way.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

std::uint64_t checksum(std::span<const std::string_view> pieces);

// The checksum of one piece.
inline std::uint64_t checksum(std::string_view bytes) {
  const std::string_view pieces[]{bytes};
  return checksum(pieces);
}

}  // namespace platform

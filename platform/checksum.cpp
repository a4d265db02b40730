#include "platform/checksum.h"

#include <array>

#if COURSE_CHECKSUM_AVX2
#if !defined(__clang__)
#include <sys/platform/x86.h>
#endif

#include "platform/checksum_avx2.h"
#endif

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace platform {

std::uint64_t checksum(std::span<const std::string_view> pieces) {
#if COURSE_CHECKSUM_AVX2
  // What the processor offers, as the C library found it at the start (no
  // question to the processor here).
  constexpr std::size_t most = 8;
#if defined(__clang__)
  // The C library's header of processor features is C only; clang's own
  // table serves the fuzz build.
  const bool avx2 = __builtin_cpu_supports("avx2");
#else
  const bool avx2 = CPU_FEATURE_ACTIVE(AVX2);
#endif
  if (pieces.size() <= most && avx2) {
    std::array<const char*, most> data{};
    std::array<std::size_t, most> sizes{};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      data[i] = pieces[i].data();
      sizes[i] = pieces[i].size();
    }
    return platform_checksum_avx2(data.data(), sizes.data(), pieces.size());
  }
#endif
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  for (const auto piece : pieces) XXH3_64bits_update(&state, piece.data(), piece.size());
  return XXH3_64bits_digest(&state);
}

}  // namespace platform

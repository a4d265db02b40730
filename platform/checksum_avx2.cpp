// Compiled with -mavx2: only C headers here, so that no inline function of
// the standard library is emitted in its 256-bit form (see checksum_avx2.h).
#include "platform/checksum_avx2.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

extern "C" uint64_t platform_checksum_avx2(const char* const* data, const size_t* sizes,
                                           size_t count) {
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  for (size_t i = 0; i < count; ++i) XXH3_64bits_update(&state, data[i], sizes[i]);
  return XXH3_64bits_digest(&state);
}

// The music macro parser on any tune.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "frame/fault.h"
#include "platform/music.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto notes =
        platform::parse_tune(std::string_view(reinterpret_cast<const char*>(data), size));
    // A tune that parses must give finite, non-negative values. The isfinite tests are needed
    // because NaN would pass the `< 0` comparisons; a tune refused with a fault is an accepted
    // result.
    for (const platform::Note& note : notes)
      if (!std::isfinite(note.frequency) || !std::isfinite(note.seconds) ||
          !std::isfinite(note.gap) || note.frequency < 0 || note.seconds < 0 || note.gap < 0)
        std::abort();
  } catch (const frame::Fault&) {
  }
  return 0;
}

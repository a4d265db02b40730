// The answer key of the matching exercise on any key text.
#include <cstdint>
#include <string_view>

#include "frame/fault.h"
#include "modules/matching-exercise/answer_key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const matching::AnswerKey key =
        matching::parse_answer_key(std::string_view(reinterpret_cast<const char*>(data), size));
    for (int q = 1; q <= matching::max_pairs; ++q) {
      static_cast<void>(key.column_a(q));
      static_cast<void>(key.column_b(q));
    }
  } catch (const frame::Fault&) {
  }
  return 0;
}

// Key notation on any text: what parses formats back to notation that parses
// to the same keys.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<platform::KeyFeed> feeds;
  try {
    feeds = platform::parse_keys(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const platform::KeyNotationError&) {
    return 0;
  }
  if (platform::parse_keys(platform::format_keys(feeds)) != feeds) std::abort();
  for (const platform::KeyFeed& feed : feeds)
    for (const platform::Key& key : feed) static_cast<void>(platform::format_key_bytes(key));
  return 0;
}

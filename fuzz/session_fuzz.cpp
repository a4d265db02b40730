// The session loader on any bytes. The first byte picks the form: 0 takes the
// rest as a whole file; any other value takes it as the payload and puts the
// header with the right length and checksum in front, so that the sections
// are reached. A session that loads must save and load again to the same bytes.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/session.h"

namespace {

void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void put_u64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string with_header(std::string_view payload) {
  std::string file("CRSESSN\x1A", 8);
  put_u32(file, platform::session_version);
  put_u32(file, static_cast<std::uint32_t>(payload.size()));
  put_u64(file, XXH3_64bits(payload.data(), payload.size()));
  file += payload;
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string file = data[0] == 0 ? std::string(rest) : with_header(rest);
  platform::Session session;
  try {
    session = platform::decode_session(file, "fuzz");
  } catch (const platform::SessionError&) {
    return 0;
  }
  const std::string saved = platform::encode_session(session);
  const platform::Session again = platform::decode_session(saved, "fuzz (saved again)");
  if (platform::encode_session(again) != saved) std::abort();
  return 0;
}

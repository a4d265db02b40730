// The session loader on any bytes. The first byte picks the form: 0 takes the
// rest as a whole file; 1 takes it as the payload of a version 1 file (the
// checksum covers the payload); 2 as the payload of the first slot of a file
// of two slots, the second one empty; any other value as the payload of a
// version 2 file with that value as its generation. The header with the right length and
// checksum goes in front, so that the sections are reached. A session that
// loads must save and load again to the same bytes.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/session.h"
#include "platform/session_slots.h"

namespace {

void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void put_u64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string with_header(std::uint8_t form, std::string_view payload) {
  std::string generation;
  if (form != 1) put_u64(generation, form);
  const std::string covered = generation + std::string(payload);
  std::string file("CRSESSN\x1A", 8);
  put_u32(file, form == 1 ? 1 : platform::session_version);
  put_u32(file, static_cast<std::uint32_t>(payload.size()));
  put_u64(file, XXH3_64bits(covered.data(), covered.size()));
  return file + covered;
}

std::string in_slots(std::string_view payload) {
  std::string generation;
  put_u64(generation, 7);
  const std::string covered = generation + std::string(payload);
  const std::uint64_t capacity =
      platform::slots::capacity_for(payload.size() + platform::slots::slot_header_size);
  std::string file = platform::slots::file_header(capacity);
  std::string slot = platform::slots::slot_header(
      {static_cast<std::uint32_t>(payload.size()), 7, XXH3_64bits(covered.data(), covered.size())});
  slot += payload;
  slot.resize(capacity, '\0');
  return file + slot + std::string(capacity, '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string file = data[0] == 0   ? std::string(rest)
                           : data[0] == 2 ? in_slots(rest)
                                          : with_header(data[0], rest);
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

// Where a session file of format version 4 keeps the unread key script: a
// region of its own beside each slot, written when the script changes and
// left alone by the saves that only move on in it. A slot names the script
// it goes on with (its length and identity) and how far it was fed, so that
// a program start saves a few bytes whatever is left to type, and a load
// reads no more of the script than the region's header.
//
//   region header (32 bytes): u32 'KEYS', u32 script length, u64 identity
//     (XXH3-64 of the script), u64 0, u64 XXH3-64 of the 24 bytes before it
//   a table of 256 u64: the XXH3-64 of each 4,096-byte chunk of the script
//   the script, from byte 2,080 of the region
// A region is written table and script first, its header last: a write cut
// short leaves a header that no longer fits the chunks, which a read of them
// finds, or the header of the script before it, which the slot that names
// the new one does not match.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace platform::keyregion {

inline constexpr std::size_t header_size = 32;
inline constexpr std::size_t chunk = 4096;
inline constexpr std::size_t table_entries = max_key_script_bytes / chunk;
inline constexpr std::size_t script_at = header_size + 8 * table_entries;
static_assert(max_key_script_bytes % chunk == 0);

struct Header {
  std::uint32_t length = 0;
  std::uint64_t identity = 0;
};

// The identity of a script (0 for the empty one, which needs no region).
std::uint64_t identity_of(std::string_view script);

std::string header(const Header& header);
// False when the 32 bytes are not a whole region header.
bool parse_header(std::string_view bytes, Header& out);

// The table of chunk checksums of a script (table_entries entries).
std::string table(std::string_view script);

// The bytes a region needs for a script of `length` bytes.
inline std::uint64_t size_for(std::size_t length) {
  return script_at + length;
}
// The room of the regions of a new file whose longest script is `length`
// bytes: whole pages, room to grow.
std::uint64_t capacity_for(std::size_t length);

// Reads `size` bytes at `offset` of the file into `into`; false when fewer
// are there (a SessionError for a read that fails).
using ReadExact = std::function<bool(std::uint64_t offset, char* into, std::size_t size)>;

// Bytes [from, from + count) of the script in the region at `region`, every
// chunk they touch checked against the table; "" in `damage` when they are
// whole, else what is wrong (the bytes returned are then not to be used).
std::string read_script(const ReadExact& read, std::uint64_t region, const Header& head,
                        std::size_t from, std::size_t count, std::string& damage);

}  // namespace platform::keyregion

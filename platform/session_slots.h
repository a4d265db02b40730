// The layout of a session file of format versions 3 and 4: two slots, each
// holding one generation of the session with its own checksum. A save writes the
// slot that does not hold the generation it was loaded from, in place, so
// the generation before it stays whole whatever happens to the write; a
// load takes the newest slot that is whole.
//
//   file header (64 bytes): magic "CRSESSN\x1A", u32 version 3, u32 64,
//     u64 slot capacity, u64 XXH3-64 of the 24 bytes before it, zeros
//   slot 0 at 64, slot 1 at 64 + capacity, each `capacity` bytes:
//     u32 'SLOT', u32 payload length, u64 generation, u64 XXH3-64 of the
//     generation and the payload, u64 XXH3-64 of the 24 bytes before it,
//     then the payload (the sections of a version 2 file); the rest zeros
//   A slot that was never written is all zeros.
// Version 4 (what this build writes) is the same but for:
//   file header: u64 slot capacity, u64 key region capacity, u64 XXH3-64 of
//     the 32 bytes before it; after the two slots, the key region of slot 0
//     and that of slot 1, each `key capacity` bytes (key_region.h)
//   slot checksum: of the generation and the payload's first 24 bytes, three
//     u64: the XXH3-64 of the block section (its tag, length and image), of
//     the machine section, and of the sections after them; so a reader that
//     wants the block alone checks what it reads without the rest
//   the key script of the settings is empty; a section 'KREF' (u32 length,
//     u64 identity, u32 bytes fed) names the script in the slot's key region
// The file header is written once, when the file is made (a temporary
// renamed into place); a slot's payload is written before its header, so a
// write cut short leaves the slot's earlier header, which no longer fits its
// payload: the slot reads as an older one spoilt, never as a newer one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::slots {

inline constexpr std::uint32_t version = 4;  // written; 3 is read too
inline constexpr std::uint32_t version_3 = 3;
inline constexpr std::size_t file_header_size = 64;
inline constexpr std::size_t slot_header_size = 32;

struct SlotHeader {
  std::uint32_t length = 0;  // of the payload
  std::uint64_t generation = 0;
  std::uint64_t checksum = 0;  // of the generation and the payload
};

enum class SlotKind { empty, whole_header, damaged_header };

inline constexpr std::size_t sums_size = 24;  // of a version 4 payload

// What a file header announces.
struct Layout {
  std::uint32_t version = 0;
  std::uint64_t capacity = 0;      // of a slot; 0 when the header is damaged
  std::uint64_t key_capacity = 0;  // of a key region (version 4)
};

// The header of a version 3 file for slots of `capacity` bytes.
std::string file_header(std::uint64_t capacity);
// The header of a version 4 file.
std::string file_header(std::uint64_t capacity, std::uint64_t key_capacity);
// The capacity a file header of version 3 or 4 announces; 0 when the header
// is damaged. `bytes` holds at least file_header_size bytes.
std::uint64_t parse_file_header(std::string_view bytes);
Layout parse_layout(std::string_view bytes);

std::string slot_header(const SlotHeader& header);
// `bytes` holds slot_header_size bytes; `capacity` bounds the length.
SlotKind parse_slot_header(std::string_view bytes, std::uint64_t capacity, SlotHeader& out);

inline std::uint64_t slot_offset(std::uint64_t capacity, int slot) {
  return file_header_size + static_cast<std::uint64_t>(slot) * capacity;
}
inline std::uint64_t file_size(std::uint64_t capacity) {
  return file_header_size + 2 * capacity;
}
inline std::uint64_t file_size(const Layout& layout) {
  return file_header_size + 2 * layout.capacity + 2 * layout.key_capacity;
}
inline std::uint64_t key_region_offset(const Layout& layout, int slot) {
  return file_size(layout.capacity) + static_cast<std::uint64_t>(slot) * layout.key_capacity;
}
// The capacity of a new file whose larger slot needs `bytes` bytes: room
// for the session to grow, in whole pages.
std::uint64_t capacity_for(std::size_t bytes);

}  // namespace platform::slots

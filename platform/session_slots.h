// The layout of a session file of format version 3: two slots, each holding
// one generation of the session with its own checksum. A save writes the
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
// The file header is written once, when the file is made (a temporary
// renamed into place); a slot's payload is written before its header, so a
// write cut short leaves the slot's earlier header, which no longer fits its
// payload: the slot reads as an older one spoilt, never as a newer one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::slots {

inline constexpr std::uint32_t version = 3;
inline constexpr std::size_t file_header_size = 64;
inline constexpr std::size_t slot_header_size = 32;

struct SlotHeader {
  std::uint32_t length = 0;  // of the payload
  std::uint64_t generation = 0;
  std::uint64_t checksum = 0;  // of the generation and the payload
};

enum class SlotKind { empty, whole_header, damaged_header };

// The file header for slots of `capacity` bytes.
std::string file_header(std::uint64_t capacity);
// The capacity a file header announces; 0 when the header is damaged.
// `bytes` holds at least file_header_size bytes.
std::uint64_t parse_file_header(std::string_view bytes);

std::string slot_header(const SlotHeader& header);
// `bytes` holds slot_header_size bytes; `capacity` bounds the length.
SlotKind parse_slot_header(std::string_view bytes, std::uint64_t capacity, SlotHeader& out);

inline std::uint64_t slot_offset(std::uint64_t capacity, int slot) {
  return file_header_size + static_cast<std::uint64_t>(slot) * capacity;
}
inline std::uint64_t file_size(std::uint64_t capacity) {
  return file_header_size + 2 * capacity;
}
// The capacity of a new file whose larger slot needs `bytes` bytes: room
// for the session to grow, in whole pages.
std::uint64_t capacity_for(std::size_t bytes);

}  // namespace platform::slots

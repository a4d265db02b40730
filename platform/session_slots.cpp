/*
 * Turns the file and slot headers of a session file into bytes and back, touching no file itself.
 * Each header carries a checksum of the fields before it, and a capacity or payload length is
 * taken only once that sum matches. The capacity from parse_layout then bounds the length in
 * parse_slot_header.
 */
#include "platform/session_slots.h"

#include <array>

#include "platform/byte_order.h"
#include "platform/checksum.h"

namespace platform::slots {

namespace {

constexpr std::string_view magic{"CRSESSN\x1A", 8};
constexpr std::uint32_t slot_mark = 0x544F4C53;  // "SLOT"

}  // namespace

std::string file_header(std::uint64_t capacity) {
  std::string out(magic);
  put_le(out, version_3, 4);
  put_le(out, file_header_size, 4);
  put_le(out, capacity, 8);
  // The sum is computed before its own bytes are appended, so it covers neither itself nor the
  // zero padding.
  put_le(out, checksum(out), 8);
  out.resize(file_header_size, '\0');
  return out;
}

std::string file_header(std::uint64_t capacity, std::uint64_t key_capacity) {
  std::string out(magic);
  put_le(out, version, 4);
  put_le(out, file_header_size, 4);
  put_le(out, capacity, 8);
  put_le(out, key_capacity, 8);
  put_le(out, checksum(out), 8);
  out.resize(file_header_size, '\0');
  return out;
}

Layout parse_layout(std::string_view bytes) {
  Layout layout;
  if (bytes.size() < file_header_size || bytes.substr(0, magic.size()) != magic ||
      get_le(bytes, 12, 4) != file_header_size)
    return layout;
  layout.version = static_cast<std::uint32_t>(get_le(bytes, 8, 4));
  // The offset of the sum is also the number of bytes it covers.
  const std::size_t summed = layout.version == version ? 32 : 24;
  if ((layout.version != version && layout.version != version_3) ||
      get_le(bytes, summed, 8) != checksum(bytes.substr(0, summed)))
    return layout;
  const std::uint64_t capacity = get_le(bytes, 16, 8);
  const std::uint64_t keys = layout.version == version ? get_le(bytes, 24, 8) : 0;
  // A capacity below 32 would make the subtraction in parse_slot_header wrap round. A refused
  // header leaves capacity 0, though version may already be set.
  if (capacity < slot_header_size || capacity >= (1ull << 40) || keys >= (1ull << 40))
    return layout;
  layout.capacity = capacity;
  layout.key_capacity = keys;
  return layout;
}

std::uint64_t parse_file_header(std::string_view bytes) {
  return parse_layout(bytes).capacity;
}

std::string slot_header(const SlotHeader& header) {
  std::string out;
  put_le(out, slot_mark, 4);
  put_le(out, header.length, 4);
  put_le(out, header.generation, 8);
  put_le(out, header.checksum, 8);
  put_le(out, checksum(out), 8);
  return out;
}

SlotKind parse_slot_header(std::string_view bytes, std::uint64_t capacity, SlotHeader& out) {
  // Tested first, since a slot of zeros would fail the mark and read as damaged.
  if (bytes.find_first_not_of('\0') == std::string_view::npos) return SlotKind::empty;
  if (get_le(bytes, 0, 4) != slot_mark || get_le(bytes, 24, 8) != checksum(bytes.substr(0, 24)))
    return SlotKind::damaged_header;
  out.length = static_cast<std::uint32_t>(get_le(bytes, 4, 4));
  out.generation = get_le(bytes, 8, 8);
  out.checksum = get_le(bytes, 16, 8);
  if (out.length > capacity - slot_header_size) return SlotKind::damaged_header;
  return SlotKind::whole_header;
}

std::uint64_t capacity_for(std::size_t bytes) {
  constexpr std::uint64_t page = 4096;
  // For 20000 bytes this wants 46384, rounded up to 49152, or 12 pages.
  const std::uint64_t wanted = bytes + bytes / 2 + 16 * 1024;
  return (wanted + page - 1) / page * page;
}

}  // namespace platform::slots

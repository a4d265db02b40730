/*
 * Builds and checks the pieces of a key region: its header, its table of chunk checksums and its
 * size. read_script() then takes a header already parsed and fetches part of the script through
 * the caller's read function, checking the chunks it touches against the stored table before it
 * returns a byte.
 */
#include "platform/key_region.h"

#include <algorithm>
#include <array>

#include "platform/byte_order.h"
#include "platform/checksum.h"

namespace platform::keyregion {

namespace {

constexpr std::uint32_t mark = 0x5359454B;  // "KEYS"

}  // namespace

std::uint64_t identity_of(std::string_view script) {
  if (script.empty()) return 0;
  // Never 0: that names the empty script.
  return std::max<std::uint64_t>(checksum(script), 1);
}

std::string header(const Header& head) {
  std::string out;
  put_le(out, mark, 4);
  put_le(out, head.length, 4);
  put_le(out, head.identity, 8);
  put_le(out, 0, 8);
  // The checksum is taken before its own 8 bytes are appended, so it covers exactly the 24 that
  // parse_header() checks.
  put_le(out, checksum(out), 8);
  return out;
}

bool parse_header(std::string_view bytes, Header& out) {
  if (bytes.size() < header_size || get_le(bytes, 0, 4) != mark ||
      get_le(bytes, 24, 8) != checksum(bytes.substr(0, 24)))
    return false;
  out.length = static_cast<std::uint32_t>(get_le(bytes, 4, 4));
  out.identity = get_le(bytes, 8, 8);
  // The limit keeps chunk numbers within the table; out is already filled in when this returns
  // false.
  return out.length <= max_key_script_bytes;
}

std::string table(std::string_view script) {
  std::string out;
  out.reserve(8 * table_entries);
  for (std::size_t at = 0; at < script.size(); at += chunk)
    put_le(out, checksum(script.substr(at, chunk)), 8);
  // Entries past the script's end are zero. The script must not exceed max_key_script_bytes, or
  // this would cut entries off.
  out.resize(8 * table_entries, '\0');
  return out;
}

std::uint64_t capacity_for(std::size_t length) {
  constexpr std::uint64_t page = 4096;
  // For 10,000 bytes: 12,080 + 5,000 + 16,384 = 33,464, rounded up to 9 pages, 36,864.
  const std::uint64_t wanted = size_for(length) + length / 2 + 16 * 1024;
  return (wanted + page - 1) / page * page;
}

std::string read_script(const ReadExact& read, std::uint64_t region, const Header& head,
                        std::size_t from, std::size_t count, std::string& damage) {
  damage.clear();
  if (from > head.length) from = head.length;
  count = std::min<std::size_t>(count, head.length - from);
  if (count == 0) return {};
  // Whole chunks, so that each can be checked.
  const std::size_t first = from / chunk;
  // With from 4,000 and count 200 this is 4,199 / 4,096 = 1, so chunks 0 and 1 are read. A count
  // of 0 has already returned, so the subtraction cannot wrap.
  const std::size_t last = (from + count - 1) / chunk;
  const std::size_t begin = first * chunk;
  const std::size_t end = std::min<std::size_t>((last + 1) * chunk, head.length);
  std::string sums(8 * (last - first + 1), '\0');
  std::string bytes(end - begin, '\0');
  if (!read(region + header_size + 8 * first, sums.data(), sums.size()) ||
      !read(region + script_at + begin, bytes.data(), bytes.size())) {
    damage = "the key script is cut short";
    return {};
  }
  for (std::size_t i = first; i <= last; ++i) {
    // The script's last chunk may be shorter; substr stops at the end, as it did in table().
    const std::string_view piece = std::string_view(bytes).substr((i - first) * chunk, chunk);
    if (checksum(piece) != get_le(sums, 8 * (i - first), 8)) {
      damage = "the key script's bytes " + std::to_string(i * chunk + 1) + " to " +
               std::to_string(i * chunk + piece.size()) + " do not match their checksum";
      return {};
    }
  }
  return bytes.substr(from - begin, count);
}

}  // namespace platform::keyregion

/*
 * Copies the cells a lesson program may change into a spare stretch of the block and puts them
 * back when the same step starts again. Both directions walk one fixed order, two raw number areas
 * and then the list from kept_texts, so the copy carries no cell names and the two functions must
 * change together. A mark, the step number and a length stand in front; restoring answers false
 * unless all three fit.
 */
#include "controller/restart.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace controller {

namespace {

using namespace frame::cells;

constexpr std::string_view mark = "CTLR";
constexpr std::size_t kept_at = face_slot_2.at + face_slot_2.size;
constexpr std::size_t header = 8;
constexpr std::size_t capacity = frame::lower_area_size - kept_at - header;
constexpr std::uint16_t too_much = 0xFFFF;

// The raw number cells: status_table, then visit_count.
constexpr frame::ByteArea statuses{status_table.base, 4 * 64};
constexpr frame::ByteArea visits{visit_count.at, 4};

// The order of this list is the order of the kept bytes, and restoring expects exactly this many
// texts, so a copy made with another list is refused or lands in the wrong cells.
std::vector<frame::StrCell> kept_texts() {
  std::vector<frame::StrCell> texts;
  for (const auto& array : {subst, saved_answer, answer_line, block_lines})
    for (int i = 0; i < array.count; ++i) texts.push_back(array[i]);
  texts.push_back(scratch_word);
  return texts;
}

void put16(frame::Block::Image& image, std::size_t at, std::size_t value) {
  image[at] = static_cast<std::uint8_t>(value);
  image[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::size_t get16(const frame::Block::Image& image, std::size_t at) {
  return image[at] | static_cast<std::size_t>(image[at + 1]) << 8;
}

}  // namespace

void keep_for_restart(frame::Block& block, int step) {
  std::string kept;
  for (const frame::ByteArea area : {statuses, visits}) {
    const auto bytes = block.bytes(area);
    kept.append(bytes.begin(), bytes.end());
  }
  for (const frame::StrCell cell : kept_texts()) {
    const std::string text = block.str(cell);
    kept += static_cast<char>(text.size() & 0xFF);
    kept += static_cast<char>(text.size() >> 8);
    kept += text;
  }
  frame::Block::Image& image = block.image();
  std::copy(mark.begin(), mark.end(), image.begin() + kept_at);
  put16(image, kept_at + 4, static_cast<std::size_t>(step));
  if (kept.size() > capacity) {
    // The mark and step are already written, so this length also replaces that of an older copy,
    // which would otherwise be restored for this step.
    put16(image, kept_at + 6, too_much);
    return;
  }
  put16(image, kept_at + 6, kept.size());
  std::copy(kept.begin(), kept.end(), image.begin() + kept_at + header);
}

bool restore_for_restart(frame::Block& block, int step) {
  const frame::Block::Image& image = block.image();
  if (!std::equal(mark.begin(), mark.end(), image.begin() + kept_at)) return false;
  if (get16(image, kept_at + 4) != static_cast<std::size_t>(step)) return false;
  const std::size_t length = get16(image, kept_at + 6);
  if (length == too_much || length > capacity) return false;
  const std::string kept(image.begin() + kept_at + header,
                         image.begin() + kept_at + header + length);
  // Read through first: a damaged copy changes nothing.
  std::size_t at = statuses.size + visits.size;
  if (at > kept.size()) return false;
  std::vector<std::string> texts;
  for (std::size_t n = kept_texts().size(); n > 0; --n) {
    if (kept.size() - at < 2) return false;
    // A plain char may be signed: without the cast a length byte of 0xC8 would widen to a negative
    // number and spoil the sum.
    const std::size_t size = static_cast<unsigned char>(kept[at]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(kept[at + 1]))
                                 << 8;
    at += 2;
    if (kept.size() - at < size) return false;
    texts.push_back(kept.substr(at, size));
    at += size;
  }
  std::size_t raw = 0;
  for (const frame::ByteArea area : {statuses, visits}) {
    const auto bytes = block.bytes(area);
    std::copy_n(kept.begin() + static_cast<std::ptrdiff_t>(raw), area.size, bytes.begin());
    raw += area.size;
  }
  // The same list as in the loop above, so cells[i] and texts[i] belong together.
  const std::vector<frame::StrCell> cells = kept_texts();
  for (std::size_t i = 0; i < cells.size(); ++i) block.set(cells[i], texts[i]);
  return true;
}

}  // namespace controller

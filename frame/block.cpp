/*
 * Keeps the course state as one fixed byte image plus a map of texts, and gives typed access to
 * both. Numbers are stored in the image as four MBF bytes; a string cell stores only a key, and
 * its text lives in the map under that key. Setting a string adds a new entry and leaves the old
 * one, so the map grows until compact_strings drops what no listed cell refers to. The cell table
 * drives that clean-up, the key listing and the descriptor check, as well as lookup by name.
 */
#include "frame/block.h"

#include <algorithm>
#include <cmath>

#include "frame/basic.h"
#include "frame/mbf.h"

namespace frame {

namespace {

constexpr CellInfo num(std::string_view name, NumCell c) {
  return {name, CellKind::number, c.at};
}
constexpr CellInfo str(std::string_view name, StrCell c) {
  return {name, CellKind::string, c.at};
}
constexpr CellInfo area(std::string_view name, ByteArea a) {
  return {name, CellKind::bytes, a.at, 1, false, a.size};
}
template <class C>
constexpr CellInfo list(CellArray<C> a) {
  // The element type alone decides the kind, and the array flag stays true so that the cell is
  // shown as a list.
  return {a.name, std::is_same_v<C, NumCell> ? CellKind::number : CellKind::string, a.base, a.count,
          true};
}

using namespace cells;
// A string cell declared in the header but left out here is skipped by each_string_cell, so
// compact_strings would drop its text while its descriptor still held the key. Names must be
// unique, since find_cell returns the first match.
constexpr std::array table{
    num("line_count", line_count),
    area("face_slot_1", face_slot_1),
    area("face_slot_2", face_slot_2),
    num("pause_mode", pause_mode),
    str("prompt_text", prompt_text),
    list(prompt_list),
    str("prompt_pos", prompt_pos),
    num("first_record", first_record),
    num("last_record", last_record),
    num("pause_work", pause_work),
    list(module_arg),
    num("true_cell", true_cell),
    num("false_cell", false_cell),
    list(status_table),
    area("shared_picture", shared_picture),
    str("image_dir", image_dir),
    list(subst),
    str("next_program", next_program),
    num("pause_mode_add", pause_mode_add),
    list(colour_table),
    num("text_colour_loc", text_colour_loc),
    num("prompt_index", prompt_index),
    num("exit_pause_mode", exit_pause_mode),
    num("quit_flag", quit_flag),
    num("colour_override_a", colour_override_a),
    num("colour_override_b", colour_override_b),
    num("key_code", key_code),
    list(block_lines),
    list(saved_answer),
    list(answer_line),
    str("scratch_word", scratch_word),
    str("scenario_1", scenario_1),
    str("scenario_2", scenario_2),
    str("scenario_3", scenario_3),
    str("scenario_4", scenario_4),
    str("scenario_5", scenario_5),
    str("scenario_6", scenario_6),
    str("scenario_7", scenario_7),
    str("scenario_8", scenario_8),
    str("scenario_9", scenario_9),
    num("visit_count", visit_count),
};

// Reads the low byte first, the order in which the string setter writes. Each byte is widened
// before its shift so that the top one cannot run into the sign bit of an int. The caller must
// keep at + 3 inside the image, as the indexing is unchecked.
std::uint32_t read_u32(const Block::Image& image, std::size_t at) {
  return static_cast<std::uint32_t>(image[at]) | (static_cast<std::uint32_t>(image[at + 1]) << 8) |
         (static_cast<std::uint32_t>(image[at + 2]) << 16) |
         (static_cast<std::uint32_t>(image[at + 3]) << 24);
}

}  // namespace

std::span<const CellInfo> cell_table() {
  return table;
}

const CellInfo* find_cell(std::string_view name) {
  for (const auto& info : table)
    if (info.name == name) return &info;
  return nullptr;
}

Block::Block() = default;

double Block::num(NumCell cell) const {
  return mbf_decode(
      {image_[cell.at], image_[cell.at + 1], image_[cell.at + 2], image_[cell.at + 3]});
}

int Block::integer(NumCell cell) const {
  return round_int(num(cell));
}

void Block::set(NumCell cell, double value) {
  // All four bytes are worked out before the first is stored, so a throw during encoding leaves
  // the cell as it was.
  const MbfBytes bytes = mbf_encode(value);
  for (std::size_t i = 0; i < 4; ++i) image_[cell.at + i] = bytes[i];
}

std::uint32_t Block::descriptor(std::size_t at) const {
  return read_u32(image_, at);
}

std::string Block::str(StrCell cell) const {
  const std::uint32_t key = descriptor(cell.at);
  if (key == 0) return {};
  const auto found = strings_.find(key);
  if (found == strings_.end()) return {};  // refused at load: check_descriptors()
  return found->second;
}

// Each non-empty text gets a fresh key, even when the cell already holds the same text. The length
// check comes first and the text is stored before the descriptor is written, so a throw leaves the
// cell on its old text.
void Block::set(StrCell cell, std::string_view text) {
  if (text.size() > max_string_length)
    fault("String too long: " + std::to_string(text.size()) + " characters, at most " +
          std::to_string(max_string_length));
  std::uint32_t key = 0;
  if (!text.empty()) {
    key = next_key_++;
    // Key 0 means the empty string, so the counter skips it when it wraps.
    if (next_key_ == 0) next_key_ = 1;
    strings_[key] = std::string(text);
  }
  // Low byte first: key 258 is stored as 2, 1, 0, 0.
  for (std::size_t i = 0; i < 4; ++i)
    image_[cell.at + i] = static_cast<std::uint8_t>(key >> (8 * i));
}

// The span points into this block's own image, so writes through it change the state directly and
// it must not outlive the block.
std::span<std::uint8_t> Block::bytes(ByteArea area) {
  return std::span<std::uint8_t>(image_).subspan(area.at, area.size);
}
std::span<const std::uint8_t> Block::bytes(ByteArea area) const {
  return std::span<const std::uint8_t>(image_).subspan(area.at, area.size);
}

// Replaces the texts only; the image must be loaded to match. next_key should lie beyond the keys
// in use, because the string setter overwrites whatever text already stands under the key it
// takes.
void Block::restore_strings(std::map<std::uint32_t, std::string> strings, std::uint32_t next_key) {
  strings_ = std::move(strings);
  next_key_ = next_key == 0 ? 1 : next_key;
}

// Calls f with the table entry, the element index and the absolute offset of each listed string
// cell. A single cell counts as one element; element 3 of an array stands 12 bytes after its base.
template <class F>
static void each_string_cell(F&& f) {
  for (const auto& info : table) {
    if (info.kind != CellKind::string) continue;
    for (int i = 0; i < info.count; ++i) f(info, i, info.at + 4 * static_cast<std::size_t>(i));
  }
}

// Kept texts retain their keys, so no descriptor needs rewriting. Cells that share a key insert it
// once, and a key without a text is passed over with its descriptor untouched.
void Block::compact_strings() {
  std::map<std::uint32_t, std::string> kept;
  each_string_cell([&](const CellInfo&, int, std::size_t at) {
    const std::uint32_t key = descriptor(at);
    if (key == 0) return;
    const auto found = strings_.find(key);
    if (found != strings_.end()) kept.insert(*found);
  });
  strings_ = std::move(kept);
}

std::vector<std::uint32_t> Block::referenced_keys() const {
  std::vector<std::uint32_t> keys;
  each_string_cell([&](const CellInfo&, int, std::size_t at) {
    const std::uint32_t key = descriptor(at);
    if (key != 0 && strings_.contains(key)) keys.push_back(key);
  });
  std::sort(keys.begin(), keys.end());
  // unique removes only neighbouring repeats, which is why the sort comes first.
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

std::string Block::check_descriptors() const {
  std::string problem;
  each_string_cell([&](const CellInfo& info, int i, std::size_t at) {
    const std::uint32_t key = descriptor(at);
    // The walk cannot be stopped early, so once a problem is noted the remaining cells are skipped
    // and the first one found is reported.
    if (!problem.empty() || key == 0 || strings_.contains(key)) return;
    problem = "string cell " + std::string(info.name) +
              (info.array ? "[" + std::to_string(i) + "]" : std::string()) + " refers to text " +
              std::to_string(key) + ", which the string space does not hold";
  });
  return problem;
}

}  // namespace frame

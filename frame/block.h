// The course state block: the lower area (14,004 bytes) followed by the cell
// area (3,148 bytes), positional, shared by the controller and every lesson
// program. Number cells hold MBF singles; a string cell holds a 4-byte
// descriptor (0 = the empty string, otherwise the key of its text in the
// block's string space). Every byte that is not written is carried unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/fault.h"

namespace frame {

inline constexpr std::size_t lower_area_size = 14004;
inline constexpr std::size_t cell_area_size = 3148;
inline constexpr std::size_t block_size = lower_area_size + cell_area_size;
// The longest text a string cell holds.
inline constexpr std::size_t max_string_length = 32767;

// Offsets below are absolute in the block image (lower area first).
struct NumCell {
  std::size_t at = 0;
};
struct StrCell {
  std::size_t at = 0;
};
struct ByteArea {
  std::size_t at = 0;
  std::size_t size = 0;
};

// An array of cells: element i stands at base + 4 i, element 0 included.
template <class Cell>
struct CellArray {
  std::size_t base = 0;
  int count = 0;
  std::string_view name;
  Cell operator[](int i) const {
    if (i < 0 || i >= count)
      fault(std::string(name) + ": element " + std::to_string(i) + " is outside 0 to " +
            std::to_string(count - 1));
    return Cell{base + 4 * static_cast<std::size_t>(i)};
  }
};

constexpr std::size_t cell_offset(std::size_t offset) {
  return lower_area_size + offset;
}

namespace cells {
// Cell area.
inline constexpr NumCell pause_mode{cell_offset(0x13A)};
inline constexpr StrCell prompt_text{cell_offset(0x13E)};
inline constexpr CellArray<StrCell> prompt_list{cell_offset(0x14E), 10, "prompt_list"};
inline constexpr StrCell prompt_pos{cell_offset(0x176)};
inline constexpr NumCell first_record{cell_offset(0x24A)};
inline constexpr NumCell last_record{cell_offset(0x24E)};
inline constexpr NumCell pause_work{cell_offset(0x256)};
inline constexpr CellArray<StrCell> module_arg{cell_offset(0x25A), 31, "module_arg"};
inline constexpr NumCell true_cell{cell_offset(0x2D6)};
inline constexpr NumCell false_cell{cell_offset(0x2DA)};
inline constexpr CellArray<NumCell> status_table{cell_offset(0x2DE), 64, "status_table"};
inline constexpr ByteArea shared_picture{cell_offset(0x3DE), 1002};
inline constexpr StrCell image_dir{cell_offset(0x7C8)};
inline constexpr CellArray<StrCell> subst{cell_offset(0x7CC), 31, "subst"};
inline constexpr StrCell next_program{cell_offset(0x848)};
inline constexpr NumCell pause_mode_add{cell_offset(0x84C)};
inline constexpr CellArray<NumCell> colour_table{cell_offset(0x860), 16, "colour_table"};
inline constexpr NumCell text_colour_loc{cell_offset(0x8F0)};
inline constexpr NumCell prompt_index{cell_offset(0x900)};
inline constexpr NumCell exit_pause_mode{cell_offset(0x904)};
inline constexpr NumCell quit_flag{cell_offset(0x90C)};
inline constexpr NumCell colour_override_a{cell_offset(0x914)};
inline constexpr NumCell colour_override_b{cell_offset(0x918)};
inline constexpr NumCell key_code{cell_offset(0x92C)};
inline constexpr CellArray<StrCell> block_lines{cell_offset(0x934), 51, "block_lines"};
inline constexpr CellArray<StrCell> saved_answer{cell_offset(0xA00), 5, "saved_answer"};
inline constexpr CellArray<StrCell> answer_line{cell_offset(0xA14), 74, "answer_line"};
inline constexpr StrCell scratch_word{cell_offset(0xB3C)};
inline constexpr StrCell scenario_1{cell_offset(0xB40)};
inline constexpr StrCell scenario_2{cell_offset(0xB44)};
inline constexpr StrCell scenario_3{cell_offset(0xB48)};
inline constexpr StrCell scenario_4{cell_offset(0xB4C)};
inline constexpr StrCell scenario_5{cell_offset(0xB50)};
inline constexpr StrCell scenario_6{cell_offset(0xB54)};
inline constexpr StrCell scenario_7{cell_offset(0xB58)};
inline constexpr StrCell scenario_8{cell_offset(0xB5C)};
inline constexpr StrCell scenario_9{cell_offset(0xB60)};
inline constexpr NumCell visit_count{cell_offset(0xC30)};
// Lower area.
inline constexpr NumCell line_count{0x04};
inline constexpr ByteArea face_slot_1{0x30, 2002};
inline constexpr ByteArea face_slot_2{0x802, 2002};
}  // namespace cells

// Every named cell, for the tools: name, kind, place and element count.
enum class CellKind { number, string, bytes };
struct CellInfo {
  std::string_view name;
  CellKind kind = CellKind::number;
  std::size_t at = 0;
  int count = 1;         // elements of an array; 1 for a single cell
  bool array = false;    // shown as a list from element 0
  std::size_t size = 4;  // bytes of a byte area
};
std::span<const CellInfo> cell_table();
const CellInfo* find_cell(std::string_view name);

class Block {
 public:
  using Image = std::array<std::uint8_t, block_size>;

  Block();

  double num(NumCell cell) const;
  // The value rounded to the nearest integer (ties to even), as an index, row
  // or record number; a value outside -32768..32767 is a fault.
  int integer(NumCell cell) const;
  bool truth(NumCell cell) const { return num(cell) != 0.0; }
  void set(NumCell cell, double value);

  std::string str(StrCell cell) const;
  void set(StrCell cell, std::string_view text);

  std::span<std::uint8_t> bytes(ByteArea area);
  std::span<const std::uint8_t> bytes(ByteArea area) const;

  // The whole image, lower area first, and the string space behind the
  // descriptors: for the session file and the tools.
  Image& image() { return image_; }
  const Image& image() const { return image_; }
  const std::map<std::uint32_t, std::string>& strings() const { return strings_; }
  std::uint32_t next_string_key() const { return next_key_; }
  // Restores the string space as loaded; the descriptors are checked by
  // check_descriptors().
  void restore_strings(std::map<std::uint32_t, std::string> strings, std::uint32_t next_key);
  // Drops the texts that no named string cell refers to.
  void compact_strings();
  // The keys the named string cells refer to, in order, without repeats.
  std::vector<std::uint32_t> referenced_keys() const;
  // "" when every named string cell holds 0 or a key of the string space,
  // otherwise what is wrong.
  std::string check_descriptors() const;

 private:
  std::uint32_t descriptor(std::size_t at) const;
  Image image_{};
  std::map<std::uint32_t, std::string> strings_;
  std::uint32_t next_key_ = 1;
};

}  // namespace frame

// Lesson text in the pane: reading one text block, and the plain and the coded
// display of it.
#include <string>

#include "frame/basic.h"
#include "overview.h"

namespace call_phase {

using namespace frame::cells;

namespace {

constexpr unsigned char block_end = '>';
constexpr unsigned char first_colour_code = 229;
// Codes 229 to 238 have an entry in the colour-code table.
constexpr unsigned char last_colour_code = 238;

}  // namespace

void Overview::read_text_block() {
  int count = 0;
  line_list_.set_count(0);
  const int last = block_.integer(last_record);
  while (record_pointer_ <= last) {
    std::string record = console_.read_record(record_pointer_);
    if (!record.empty() && static_cast<unsigned char>(record[0]) == block_end) break;
    if (count == line_list_size)
      frame::fault("read_text_block: record " + std::to_string(record_pointer_) +
                   " would be line " + std::to_string(count + 1) +
                   " of its text block, which is more than the " + std::to_string(line_list_size) +
                   " lines a text block may have");
    line_list_[count] = std::move(record);
    ++record_pointer_;
    ++count;
    line_list_.set_count(count);
  }
  ++record_pointer_;  // over the ">" record that ended the block
}

void Overview::clear_text_pane() {
  for (int row = pane_first_row; row <= pane_last_row; ++row) {
    hidden_cursor(row, 40);
    console_.print(std::string(39, ' '));
  }
}

void Overview::show_block_plain() {
  // The pane is cleared in the colour the diagram left in force.
  clear_text_pane();
  const int count = line_list_.count();
  for (int i = 0; i < count && pane_row_ <= pane_last_row; ++i) {
    console_.color(15, 0, 0);
    hidden_cursor(pane_row_, pane_column_);
    console_.print(frame::mid(line_list_[i], 2));
    ++pane_row_;
  }
  record_pointer_ = block_.integer(first_record);
}

void Overview::text_colour_code(unsigned char code) {
  // Codes past the table (239 to 255) show as a blank and keep the colour.
  if (code > last_colour_code) return;
  console_.color(colour_code_[static_cast<std::size_t>(code - 228)]);
}

void Overview::show_block_coded() {
  console_.color(15, 0, 0);
  clear_text_pane();
  const int count = line_list_.count();
  for (int i = 0; i < count && pane_row_ <= pane_last_row; ++i) {
    for (const char character : line_list_[i]) {
      auto code = static_cast<unsigned char>(character);
      if (code == block_end) code = ' ';
      if (code >= first_colour_code) {
        text_colour_code(code);
        code = ' ';
      }
      hidden_cursor(pane_row_, pane_column_);
      console_.print(std::string(1, static_cast<char>(code)));
      ++pane_column_;
    }
    ++pane_row_;
    pane_column_ = 40;
  }
  record_pointer_ = block_.integer(first_record);
}

}  // namespace call_phase

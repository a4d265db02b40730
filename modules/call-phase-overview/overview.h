// The call-phase overview: the diagram on the left, lesson text in the pane on
// the right (rows 2 to 24 from column 40), the continue prompt and the phase
// menu on row 25. Variant 1 is the full overview with the menu; variant 2 shows
// phase two highlighted next to one text.
#pragma once

#include <array>
#include <string>

#include "frame/block.h"
#include "frame/console.h"
#include "frame/lesson_text.h"

namespace call_phase {

// The rows of the text pane: a block of more lines shows only those that fit.
inline constexpr int pane_first_row = 2;
inline constexpr int pane_last_row = 24;
// The line list holds lines 0 to 85 of the text block read last.
inline constexpr int line_list_size = 86;

// Choice state of the menu.
inline constexpr int choice_none = 0;
inline constexpr int choice_go_on = 7;

class Overview {
 public:
  Overview(frame::Console& console, frame::Block& block);

  // Initialisation and the variant chosen by module_arg(1).
  void run();

  // Text blocks (text_block.cpp).
  void read_text_block();
  void show_block_plain();
  void show_block_coded();
  void clear_text_pane();

  // Row 25 (prompts.cpp).
  void continue_any_key();
  void phase_menu();

  int choice() const { return choice_; }

 private:
  void full_overview();
  void phase_two_in_focus();
  void text_colour_code(unsigned char code);
  void set_pane(int row, int column);
  // Reads text blocks 1 to k from first_record on: the last one stays.
  void read_block_number(int k);
  void hidden_cursor(int row, int column);

  frame::Console& console_;
  frame::Block& block_;
  frame::LineList line_list_;
  int record_pointer_ = 0;
  int pane_row_ = 0;
  int pane_column_ = 0;
  int choice_ = choice_none;
  // Colours for the codes 229 to 238 (entries 1 to 10).
  std::array<int, 11> colour_code_{};
};

}  // namespace call_phase

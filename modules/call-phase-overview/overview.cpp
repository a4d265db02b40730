/*
 * Shows a phase diagram beside lesson text, once or in a menu loop. run() sets the record pointer,
 * colours and a black screen before choosing a variant. Reading fills the line list and set_pane()
 * places it, so both come before a show.
 */
#include "overview.h"

#include "frame/basic.h"
#include "phase_diagram.h"

namespace call_phase {

using namespace frame::cells;

Overview::Overview(frame::Console& console, frame::Block& block)
    : console_(console), block_(block), line_list_(block, line_list_size) {}

void Overview::set_pane(int row, int column) {
  pane_row_ = row;
  pane_column_ = column;
}

void Overview::hidden_cursor(int row, int column) {
  console_.locate(row, column, false);
}

void Overview::read_block_number(int k) {
  for (int i = 0; i < k; ++i) read_text_block();
}

void Overview::run() {
  record_pointer_ = block_.integer(first_record);
  // Codes 229 and 230 give yellow, 231 bright white; 232 to 238 find 0 (black).
  colour_code_[1] = 14;
  colour_code_[2] = 14;
  colour_code_[3] = 15;
  console_.screen(frame::ScreenMode::text);
  console_.width(80);
  // Colours come before cls, which fills the screen with the current ones.
  console_.color(0, 0, 0);
  console_.cls();
  hidden_cursor(1, 1);
  // Any other number is no variant: the black screen stays.
  const int variant = frame::variant_number(block_.str(module_arg[1]));
  if (variant == 1) full_overview();
  if (variant == 2) phase_two_in_focus();
}

void Overview::full_overview() {
  draw_phase_diagram(console_, 0);
  set_pane(pane_first_row, 40);
  read_text_block();
  show_block_plain();
  phase_ripple(console_);
  continue_any_key();
  for (;;) {
    read_block_number(2);
    set_pane(pane_first_row, 40);
    show_block_coded();
    phase_menu();
    // Going on returns at once, without the continue prompt.
    if (choice_ == choice_go_on) return;
    continue_any_key();
    // Highlight 0 lights no box, so the phase just shown goes dark.
    draw_phase_diagram(console_, 0);
  }
}

// Draws once and returns without reading a key.
void Overview::phase_two_in_focus() {
  draw_phase_diagram(console_, 2);
  read_text_block();
  set_pane(pane_first_row, 40);
  show_block_coded();
}

}  // namespace call_phase

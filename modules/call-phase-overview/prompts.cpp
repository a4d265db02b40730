// Row 25: the continue prompt and the phase menu with its error message on
// row 24.
#include <string>

#include "frame/basic.h"
#include "overview.h"
#include "phase_diagram.h"

namespace call_phase {

using namespace frame::cells;

namespace {

constexpr std::string_view menu_prompt = "Type 1, 2, 3, 4, or Type 5 to continue ___";
constexpr std::string_view bad_selection = "BAD SELECTION PLEASE TRY AGAIN";

}  // namespace

void Overview::continue_any_key() {
  console_.color(0, 0, 0);
  const std::string prompt = block_.str(prompt_list[block_.integer(prompt_index)]);
  const int column = 79 - static_cast<int>(prompt.size());
  hidden_cursor(25, column);
  console_.color(block_.integer(colour_table[13]));
  console_.print(prompt);
  console_.discard_waiting_keys();
  console_.wait_key();
  hidden_cursor(25, column);
  console_.print(std::string(prompt.size(), ' '));
}

void Overview::phase_menu() {
  std::string key;
  for (;;) {
    console_.color(0, 0, 0);
    hidden_cursor(25, 37);
    console_.color(block_.integer(colour_table[13]));
    console_.print(menu_prompt);
    console_.discard_waiting_keys();
    hidden_cursor(25, 77);
    // One character: of an extended key only the NUL counts; its scan code
    // would go with the waiting keys at the next discard.
    key = console_.input_keys(1).substr(0, 1);
    hidden_cursor(25, 77);
    console_.print(key);
    if (key >= "1" && key <= "5") break;
    console_.color(0, 0, 0);
    console_.color(block_.integer(colour_table[11]));
    hidden_cursor(24, 47);
    console_.beep();
    console_.print(bad_selection);
  }
  hidden_cursor(24, 47);
  console_.color(0, 0, 0);
  console_.print(std::string(32, ' '));
  hidden_cursor(25, 32);
  console_.print(std::string(47, ' '));
  const int n = frame::round_int(frame::val(key));
  if (n <= 4) {
    choice_ = n + 2;
    hidden_cursor(1, 1);
    draw_phase_diagram(console_, n);
    read_block_number(n + 2);
    set_pane(pane_first_row, 40);
    show_block_coded();
  } else {
    choice_ = choice_go_on;
  }
  hidden_cursor(1, 1);
}

}  // namespace call_phase

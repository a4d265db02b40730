// After an answer: "That's correct!" for the right letter, the explanation of
// the statement's own category, then the continue prompt and the clearing of
// the statement area.
#include "frame/basic.h"
#include "modules/classification-drill/drill.h"

namespace classification {

void Drill::judge() {
  const auto q = static_cast<std::size_t>(question - 1);
  int row = 18;
  if (pending[0] == answer_key[q]) {
    print_at(18, 8, correct_text);
    row = 19;
  }
  const auto& column = feedback[static_cast<std::size_t>(feedback_map[q] - '0')];
  for (int i = 1; i <= feedback_lines; ++i) {
    const std::string& line = column[static_cast<std::size_t>(i)];
    if (line.empty()) break;
    print_at(row, 7, frame::left(line, 33));
    ++row;
  }
}

void Drill::continue_prompt() {
  using namespace frame::cells;
  const std::string prompt = block.str(prompt_list[block.integer(prompt_index)]);
  print_at(25, 40 - static_cast<int>(prompt.size()), prompt);
  console.discard_waiting_keys();
  while (console.wait_key() != " ") {
  }
}

// The chosen category goes back to colour 3; the statement, the explanation
// and row 25 are wiped, the frame and the introduction stay.
void Drill::clear_statement() {
  show_chosen_category();
  console.line(frame::Point{10, 90}, frame::Point{319, 199}, 0, frame::Shape::filled_box);
}

}  // namespace classification

// One turn on the screen: the turn's text on rows 20 to 25, then the choice of
// a face at column 23 of the row where the text ends.
#include "frame/basic.h"
#include "modules/face-selection/choice.h"
#include "modules/face-selection/face_selection.h"

namespace faces {

void FaceSelection::run_turn() {
  console.line(frame::Point{1, 150}, frame::Point{319, 199}, 0, frame::Shape::filled_box);
  const int n = line_list.count();
  for (int i = 1; i <= n; ++i) print_at(19 + i, 1, frame::left(line_list[i], 39));
  line_list.set_count(0);

  Choice choice(previous_choice);
  console.discard_waiting_keys();
  print_at(console.cursor_row(), choice_column, "_");
  for (;;) {
    const Reaction reaction = choice.key(console.wait_key());
    if (reaction.beep) console.beep();
    if (reaction.show_pending)
      print_at(console.cursor_row(), choice_column, choice.pending() + "_");
    if (reaction.different_face) show_different_face_message();
    if (reaction.clear_pending) print_at(console.cursor_row(), choice_column, "_ ");
    if (reaction.accept) break;
  }
  accept(choice.pending());
}

void FaceSelection::show_different_face_message() {
  remembered_row = console.cursor_row();
  const int column = 40 - static_cast<int>(different_face_text.size());
  print_at(25, column, different_face_text);
  console.delay(delay_count);
  print_at(25, column, std::string(different_face_text.size(), ' '));
  console.locate(remembered_row, choice_column);
}

}  // namespace faces

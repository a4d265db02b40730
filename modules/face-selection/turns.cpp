// The lesson text of the run, split into turns: every ">" record ends the text
// of a turn and starts it, and one more turn follows the last record.
#include "modules/face-selection/face_selection.h"

namespace faces {

void FaceSelection::read_turns() {
  using namespace frame::cells;
  first_choice = true;
  previous_choice.clear();
  line_list.set_count(0);
  const int last = block.integer(last_record);
  for (record_pointer = block.integer(first_record); record_pointer <= last; ++record_pointer) {
    std::string record = console.read_record(record_pointer);
    if (!record.empty() && record[0] == '>') {
      frame::wrap_lines(line_list, 1, 40);
      run_turn();
    } else {
      const int n = line_list.count() + 1;
      line_list[n] = std::move(record);
      line_list.set_count(n);
    }
  }
  // The record pointer now stands past last_record: this turn fills slot 2.
  frame::wrap_lines(line_list, 1, 40);
  run_turn();
}

}  // namespace faces

#include "modules/classification-drill/drill.h"

namespace classification {

void Drill::run() {
  set_screen();
  record_pointer = block.integer(frame::cells::first_record);
  read_text();
  show_introduction();
  load_statements_and_feedback();
  for (question = 1; question <= statement_count; ++question) {
    show_statement();
    take_answer();
    judge();
    text_colour(3);
    // The last screen stays as it is for the controller's wait.
    if (question == statement_count) break;
    continue_prompt();
    clear_statement();
  }
}

}  // namespace classification

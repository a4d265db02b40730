// The six text blocks of the drill: the introduction with the four category
// lines, the statements, and the four feedback blocks.
#include "frame/basic.h"
#include "modules/classification-drill/drill.h"

namespace classification {

using frame::cells::key_code;
using frame::cells::last_record;

// Reads the records from the record pointer up to the next ">" record, never
// beyond last_record, into the line list, and steps past the ">" record. A
// record after last_record is never read: it could not join the block.
void Drill::read_text() {
  line_list.set_count(0);
  const int last = block.integer(last_record);
  while (record_pointer <= last) {
    std::string record = console.read_record(record_pointer);
    if (!record.empty() && record[0] == '>') break;
    const int n = line_list.count() + 1;
    line_list[n] = std::move(record);
    line_list.set_count(n);
    ++record_pointer;
  }
  ++record_pointer;
}

// Text block 1 is printed as it stands; its last four lines are the category
// lines V, S, C and N.
void Drill::show_introduction() {
  const int n = line_list.count();
  for (int i = 1; i <= n; ++i) print_at(1 + i, 7, frame::left(line_list[i], 33));
  if (n < 3)
    frame::fault("introduction: text block 1 has " + std::to_string(n) +
                 " lines; its last four lines are the category lines");
  for (int c = 4; c >= 1; --c) category_line[static_cast<std::size_t>(c)] = line_list[n - (4 - c)];
}

void Drill::load_statements_and_feedback() {
  read_text();
  frame::wrap_lines(line_list, 5, 36);
  const int statements = line_list.count();
  if (statements > statement_capacity)
    frame::fault("statements: text block 2 folds to " + std::to_string(statements) +
                 " lines, more than the " + std::to_string(statement_capacity) +
                 " the statement list holds");
  for (int i = 1; i <= statements; ++i) statement[static_cast<std::size_t>(i)] = line_list[i];

  for (int k = 1; k <= feedback_blocks; ++k) {
    block.set(key_code, k);
    read_text();
    if (k == 4) frame::wrap_lines(line_list, 1, 32);
    const int n = line_list.count();
    if (n > feedback_lines)
      frame::fault("feedback: block " + std::to_string(k) + " has " + std::to_string(n) +
                   " lines, more than the " + std::to_string(feedback_lines) + " it may show");
    auto& column = feedback[static_cast<std::size_t>(k)];
    for (int i = 1; i <= n; ++i) column[static_cast<std::size_t>(i)] = line_list[i];
  }
  block.set(key_code, feedback_blocks + 1);  // the counter as the loading loop leaves it
}

}  // namespace classification

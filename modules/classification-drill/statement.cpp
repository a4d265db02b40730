// One statement group: the lines from the statement pointer up to a line that
// starts with "<" or is empty, from row 13 down.
#include "frame/basic.h"
#include "modules/classification-drill/drill.h"

namespace classification {

const std::string& Drill::statement_line(int i) const {
  if (i < 1 || i > statement_capacity)
    frame::fault("statements: line " + std::to_string(i) + " is beyond the " +
                 std::to_string(statement_capacity) + " lines of the statement list");
  return statement[static_cast<std::size_t>(i)];
}

void Drill::show_statement() {
  int row = 13;
  for (;;) {
    const std::string& line = statement_line(statement_pointer);
    if (line.empty() || line[0] == '<') break;
    print_at(row, 3, frame::left(line, 37));
    ++row;
    ++statement_pointer;
  }
  ++statement_pointer;  // past the line that ended the group
}

}  // namespace classification

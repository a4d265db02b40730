/*
 * Folds one saved answer with answer_lines and makes the result the new content of the report's
 * shared line list.
 */
#include "answer_block.h"

#include <string>

#include "frame/fault.h"

namespace report {

void build_answer_block(SalesCallReport& report, int n) {
  const std::vector<std::string> folded =
      answer_lines(report.block.str(frame::cells::saved_answer[n]));
  const auto count = static_cast<int>(folded.size());
  // Tested before the first write, so a fold of 86 lines stops with the list untouched.
  if (count > line_capacity)
    frame::fault("build answer block: saved_answer(" + std::to_string(n) + ") folds into " +
                 std::to_string(count) + " lines; the line list holds " +
                 std::to_string(line_capacity));
  for (int i = 1; i <= count; ++i) report.lines[i] = folded[static_cast<std::size_t>(i - 1)];
  report.lines.set_count(count);
}

}  // namespace report

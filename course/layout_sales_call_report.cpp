// The sales call report: seven text blocks; every report line takes two
// records (characters 2 to 40 of the first, trimmed, then all 40 of the
// second, joined as they are), and every line is cut to 75 characters.
#include "course/layout_context.h"
#include "modules/sales-call-report/layout.h"

namespace authoring::layout {

namespace {

constexpr int report_blocks = 7;

bool all_blank(const std::string& record) {
  return record.find_first_not_of(' ') == std::string::npos;
}

// One block from `record` on, as the report reads it; `record` ends on the
// record that stopped the reading.
void check_block(Context& context, int& record, int number) {
  const std::string* r = &context.record(record);
  if (record >= context.last()) {
    context.warn_run("text block " + std::to_string(number) +
                     " of the report is empty: the run's records end before it");
    return;
  }
  int item = 1;
  int lines = 0;
  for (; r->front() != '>' && record < context.last(); r = &context.record(record)) {
    ++lines;
    if (all_blank(*r)) {
      ++record;
      continue;
    }
    const int first_record = record;
    // The first character is the line's marker, never printed: a letter or a
    // digit run on into the text was meant as text.
    const auto is_text = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    if (r->size() > 1 && is_text((*r)[0]) && is_text((*r)[1]))
      context.warn(record,
                   "the first character of a report line is its marker and is not "
                   "printed: this line prints as " +
                       quoted(report::trim_end(r->substr(1, 20))) +
                       "; start it with a blank (or \"<\" for a numbered item)");
    const std::string prefix =
        r->front() == '<' ? report::item_prefix(item++) : report::plain_prefix();
    const std::string first = report::trim_end(r->substr(1));
    ++record;
    const std::string& second = context.record(record);
    if (second.front() == '>')
      context.warn(record,
                   "this \">\" record is read as the second half of the report line "
                   "before it (every report line takes two records), so the block "
                   "runs on into the next one");
    else if (second.front() == '<')
      context.warn(record,
                   "this \"<\" record is read as the second half of the report line "
                   "before it (every report line takes two records): it gets no "
                   "number and its \"<\" is printed");
    else if (!first.empty() && second.front() != ' ')
      context.warn(
          record,
          "the two records of this report line are joined with no blank "
          "between them: " +
              quoted(first.substr(first.rfind(' ') + 1) + second.substr(0, second.find(' '))));
    const std::string lost = lost_after(prefix + first + second, report::line_cut);
    if (!lost.empty())
      context.warn(first_record,
                   "the report line is cut to 75 characters; " + quoted(lost) + " is not printed");
    context.warn_unfilled(first_record, *r + second, "the report");
    ++record;
  }
  if (lines > report::line_capacity)
    context.warn(record, "the block has " + lines_text(lines) + "; the report holds " +
                             std::to_string(report::line_capacity));
}

}  // namespace

void check_sales_call_report(Context& context) {
  int record = context.first();
  for (int block = 1; block <= report_blocks; ++block) {
    check_block(context, record, block);
    ++record;
  }
}

}  // namespace authoring::layout

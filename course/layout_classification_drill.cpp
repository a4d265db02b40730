// The classification drill on the 40-column graphics screen: the introduction
// from row 2 with its four category lines, one statement at a time from row
// 13, the explanation from row 18 or 19.
#include "course/layout_context.h"
#include "modules/classification-drill/drill.h"

namespace authoring::layout {

namespace {

constexpr int introduction_width = 33;  // line i at row 1 + i, column 7, cut to 33
constexpr int category_width = 32;      // a chosen category line is cut to 32
// Line i stands on row 1 + i, so of ten lines the last four, 7 to 10, are the ones on rows 8 to
// 11.
constexpr int introduction_lines = 10;  // the category rows 8 to 11 match ten lines
constexpr int statement_rows = 5;       // rows 13 to 17; the explanation starts at row 18
constexpr int feedback_width = 33;

void check_introduction(Context& context, const std::vector<SourcedLine>& lines) {
  const int n = static_cast<int>(lines.size());
  for (const SourcedLine& line : lines) {
    const std::string lost = lost_after(line.text, introduction_width);
    if (!lost.empty())
      context.warn(line.record,
                   "the introduction shows 33 characters of a line; " + quoted(lost) + " is cut");
    context.warn_unfilled(line.record, line.text, "the introduction");
  }
  if (n != introduction_lines) {
    // An empty introduction has no line to name, so the warning falls back to the first record of
    // the run.
    const int at = lines.empty() ? context.first() : lines.front().record;
    context.warn(at, "the introduction has " + lines_text(n) +
                         "; the chosen category is shown on rows 8 to 11, which are its last "
                         "four lines only when it has ten");
  }
  // std::max keeps the index from going negative when there are fewer than four lines.
  for (int i = std::max(0, n - 4); i < n; ++i) {
    const SourcedLine& line = lines[static_cast<std::size_t>(i)];
    // Index 32 is the 33rd character; the size is tested first so that a shorter line is not read
    // past its end.
    if (line.text.size() > category_width && line.text[category_width] != ' ')
      context.warn(line.record,
                   "a category line is shown cut to 32 characters when it is chosen; its 33rd "
                   "character keeps the colour of the others");
  }
}

void check_statements(Context& context, const std::vector<SourcedLine>& block) {
  // Statements are measured after folding with the placeholders filled, so one source line can
  // count as several rows.
  const std::vector<SourcedLine> lines = context.wrap(block, 5, 36);
  const int n = static_cast<int>(lines.size());
  const std::string note = context.filled_note(block);
  const int first_record = block.empty() ? context.first() : block.front().record;
  if (n > classification::statement_capacity) {
    context.warn(first_record, "the statements fold to " + lines_text(n) + "; the drill holds " +
                                   std::to_string(classification::statement_capacity) +
                                   " and stops with a fault" + note);
    return;
  }
  // Counts lines from 1 and gives an empty text outside the block. That stops the search below at
  // the end of the block, and lets missing statements come out as zero rows. The empty string is
  // static because a reference to it is returned.
  auto line = [&](int i) -> const std::string& {
    static const std::string none;
    return i >= 1 && i <= n ? lines[static_cast<std::size_t>(i - 1)].text : none;
  };
  int pointer = 1;
  // For the lines A, B, "<", C the first group starts at 1 and stops at 3, giving two rows, and
  // the next starts at 4.
  for (int q = 1; q <= classification::statement_count; ++q) {
    const int start = pointer;
    while (!line(pointer).empty() && line(pointer).front() != '<') ++pointer;
    const int rows = pointer - start;
    // A group that starts behind the last line has no record of its own, so the block's first
    // record stands in.
    const int at = start <= n ? lines[static_cast<std::size_t>(start - 1)].record : first_record;
    if (rows == 0)
      context.warn(at, "statement " + std::to_string(q) +
                           " shows nothing: the statements are six groups of lines, each ended "
                           "by a line that begins with \"<\"");
    else if (rows > statement_rows)
      context.warn(at, "statement " + std::to_string(q) + " takes " + lines_text(rows) +
                           " from row 13; the explanation starts at row 18, so it holds " +
                           std::to_string(statement_rows) +
                           context.filled_note(
                               block, at, lines[static_cast<std::size_t>(pointer - 2)].record));
    ++pointer;
  }
  for (int i = pointer; i <= n; ++i)
    if (trim_end(line(i)).size() > 1) {
      // A single character, such as a lone marker, does not count as text, and one warning covers
      // all that follows.
      context.warn(lines[static_cast<std::size_t>(i - 1)].record,
                   "the text after the sixth statement is never shown");
      break;
    }
}

void check_feedback(Context& context, int k, const std::vector<SourcedLine>& block, bool empty) {
  const std::string name = "explanation " + std::to_string(k);
  if (empty) {
    context.warn_run(name + " (text block " + std::to_string(k + 2) +
                     ") is empty: the run's records end before it");
    return;
  }
  std::vector<SourcedLine> lines = block;
  // Only the last explanation is folded with its placeholders filled. The others print line by
  // line with placeholders as they stand, so they are checked for width and for placeholders left
  // unfilled.
  if (k == classification::feedback_blocks) {
    lines = context.wrap(block, 1, 32);
  } else {
    for (const SourcedLine& line : block) {
      const std::string lost = lost_after(line.text, feedback_width);
      if (!lost.empty())
        context.warn(line.record,
                     "the " + name + " shows 33 characters of a line; " + quoted(lost) + " is cut");
      context.warn_unfilled(line.record, line.text, "the " + name);
    }
  }
  const int n = static_cast<int>(lines.size());
  // More lines than the limit means the block is not empty, so front() is valid here.
  if (n > classification::feedback_lines)
    context.warn(block.front().record,
                 "the " + name + " has " + lines_text(n) + "; the drill shows six (rows 19 to " +
                     "24) and stops with a fault" + context.filled_note(block));
}

}  // namespace

void check_classification_drill(Context& context) {
  // The reading position shared by all the reads below; they must stay in the order of the text
  // blocks.
  int record = context.first();
  const std::vector<SourcedLine> introduction = read_to_marker(context, record);
  check_introduction(context, introduction);
  if (introduction.size() < 3) {
    context.warn_run("stops with a fault: its introduction needs its four category lines");
    return;
  }
  check_statements(context, read_to_marker(context, record));
  for (int k = 1; k <= classification::feedback_blocks; ++k) {
    // Taken before the read, which moves `record`. Written inside the call it could be evaluated
    // after the read, since C++ does not fix the order of arguments.
    const bool empty = record > context.last();
    check_feedback(context, k, read_to_marker(context, record), empty);
  }
}

}  // namespace authoring::layout

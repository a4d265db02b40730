// Face selection: the text of each turn, folded to 40 columns, on rows 20 to
// 25 from column 1, each line cut to 39 characters; the learner's choice is
// typed at column 23 of the row where the turn's text ends.
#include "course/layout_context.h"
#include "modules/face-selection/face_selection.h"

namespace authoring::layout {

namespace {

// Collects the records between ">" separators into turns and checks each as it appears on the
// screen. A turn is folded at 40 columns, though one column fewer is shown, so a full line loses
// its last character. The folded lines are then tested for cut text, for the number of rows and
// for room for the learner's choice.
constexpr int shown_width = 39;
constexpr int turn_rows = 6;  // rows 20 to 25

void check_turn(Context& context, const std::vector<SourcedLine>& block) {
  const std::vector<SourcedLine> lines = context.wrap(block, 1, 40);
  const std::string note = context.filled_note(block);
  for (const SourcedLine& line : lines) {
    const std::string lost = lost_after(line.text, shown_width);
    if (!lost.empty())
      context.warn(line.record, "a turn's line is shown cut to 39 characters; " + quoted(lost) +
                                    " is cut" + note);
  }
  const int n = static_cast<int>(lines.size());
  if (n > turn_rows) {
    context.warn(block.front().record, "the turn folds to " + lines_text(n) +
                                           "; rows 20 to 25 hold six, and the program stops "
                                           "with a fault at row 26" +
                                           note);
    // The program stops before the choice is typed, so the end of the last line no longer matters.
    return;
  }
  // A turn with no lines has no last line, and calling back() on an empty vector is undefined.
  if (n == 0) return;
  const SourcedLine& end = lines.back();
  // Blanks at the end do no harm and are trimmed first: 22 characters pass, 23 give the warning.
  if (trim_end(end.text).size() >= static_cast<std::size_t>(faces::choice_column))
    context.warn(end.record,
                 "the turn's last line runs into column 23, where the learner's "
                 "choice is typed over it: end the turn's text by column 22" +
                     note);
}

}  // namespace

void check_face_selection(Context& context) {
  std::vector<SourcedLine> turn;
  for (int r = context.first(); r <= context.last(); ++r) {
    const std::string& record = context.record(r);
    if (record.front() != '>') {
      turn.push_back({record, r});
      continue;
    }
    check_turn(context, turn);
    turn.clear();
    if (r == context.last())
      context.warn(r,
                   "the separator is the run's last record: it ends a turn, and one more turn "
                   "with no text follows and asks for another face");
  }
  // No separator follows the last turn, so the loop leaves it unchecked.
  check_turn(context, turn);
}

}  // namespace authoring::layout

/*
 * Predicts what a lesson's texts will do on the screen of the program that shows them, and returns
 * warnings tied to a source line. check_layout picks a check by the program's name and hands it a
 * Context, through which the check reads arguments and records and adds its warnings. A read past
 * the last record or a frame fault ends the check and becomes a warning itself. The other
 * functions are shared tools for the checks: folding with placeholders filled, splitting records
 * into blocks, and quoting text in messages.
 */
#include "course/layout_check.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "course/layout_context.h"
#include "frame/block.h"
#include "frame/fault.h"
#include "frame/lesson_text.h"

namespace authoring {

namespace layout {

Context::Context(const LayoutRun& run, const LessonRecords& lesson, const SubstLengths& subst,
                 std::vector<LayoutWarning>& out)
    : run_(run), lesson_(lesson), subst_(subst), out_(out) {}

const std::string& Context::arg(int i) const {
  return run_.args.at(static_cast<std::size_t>(i));
}

// Records count from 1, so record 1 is element 0. The exception for a number outside the lesson is
// caught in check_layout, so a check can read on as the program would without testing first.
const std::string& Context::record(int n) const {
  if (n < 1 || n > record_count()) throw PastTheEnd(n);
  return lesson_.records[static_cast<std::size_t>(n - 1)];
}

// A record with a known line is reported at that line of the lesson file, with the script's place
// in the text. Any other number, such as 0, is reported at the script line instead.
void Context::warn(int record, const std::string& text) {
  const std::string step =
      run_.program + " at " + run_.script_file + ":" + std::to_string(run_.script_line);
  if (record >= 1 && static_cast<std::size_t>(record) <= lesson_.lines.size()) {
    out_.push_back(
        {lesson_.file, lesson_.lines[static_cast<std::size_t>(record - 1)], step + ": " + text});
    return;
  }
  out_.push_back({run_.script_file, run_.script_line,
                  run_.program + ", record " + std::to_string(record) + ": " + text});
}

void Context::warn_run(const std::string& text) {
  out_.push_back({run_.script_file, run_.script_line, run_.program + ": " + text});
}

void Context::warn_unfilled(int record, std::string_view text, std::string_view where) {
  if (!has_placeholder(text)) return;
  warn(record, std::string(where) + " shows its placeholders as they stand (" +
                   quoted(trim_end(text)) + "): " + run_.program + " fills none there");
}

namespace {

// A block whose subst elements hold texts of the longest lengths.
frame::Block sample_block(const SubstLengths& subst) {
  // The texts are filled with x and have no spaces, so a placeholder folds as one unbroken word of
  // its greatest length, cut to what a block string can hold.
  frame::Block block;
  for (int d = 0; d < static_cast<int>(subst.size()); ++d)
    block.set(
        frame::cells::subst[d],
        std::string(std::min(subst[static_cast<std::size_t>(d)], frame::max_string_length), 'x'));
  return block;
}

// Folds only the first `count` lines, which lets Context::wrap measure growing prefixes. The
// LineList counts from 1 and the vector from 0; wrap_lines changes the list's count, so the result
// is read up to the new one.
std::vector<std::string> wrapped(frame::Block& block, const std::vector<SourcedLine>& lines,
                                 std::size_t count, int indent, int width) {
  // Far more room than any program's list: the checks compare the count with
  // each program's own capacity.
  constexpr int room = 4000;
  frame::LineList list(block, room);
  for (std::size_t i = 0; i < count; ++i) list[static_cast<int>(i) + 1] = lines[i].text;
  list.set_count(static_cast<int>(count));
  frame::wrap_lines(list, indent, width);
  std::vector<std::string> out;
  for (int i = 1; i <= list.count(); ++i) out.push_back(list[i]);
  return out;
}

}  // namespace

// Folding can join and split lines, so the result does not say which record a line came from. This
// finds out by folding the first record, the first two and so on, which is one fold per record and
// the reason for the limit below.
std::vector<SourcedLine> Context::wrap(const std::vector<SourcedLine>& lines, int indent,
                                       int width) const {
  // No program holds a block anywhere near this long: such a block is
  // reported by its count, unfolded, and never costs a long fold.
  constexpr std::size_t longest_block = 200;
  if (lines.size() > longest_block) return lines;
  frame::Block block = sample_block(subst_);
  const std::vector<std::string> all = wrapped(block, lines, lines.size(), indent, width);
  // Line k of the result starts in the first record whose lines, folded on
  // their own, reach k lines.
  std::vector<SourcedLine> out;
  std::size_t taken = 0;
  for (std::size_t j = 1; j <= lines.size() && out.size() < all.size(); ++j) {
    const std::size_t reach =
        j == lines.size() ? all.size()
                          : std::min(all.size(), wrapped(block, lines, j, indent, width).size());
    for (; taken < reach; ++taken) out.push_back({all[taken], lines[j - 1].record});
  }
  return out;
}

std::string Context::filled_note(const std::vector<SourcedLine>& lines) const {
  // A set names a digit once, in rising order, however often the texts use it.
  std::set<int> digits;
  for (const SourcedLine& line : lines)
    for (std::size_t q = line.text.find('&'); q != std::string::npos;
         q = line.text.find('&', q + 1)) {
      // An & at the very end of a text counts as &0, and one before a character other than a digit
      // is no placeholder; has_placeholder follows the same rule. "&2 and &" therefore lists &0
      // and &2.
      const char c = q + 1 < line.text.size() ? line.text[q + 1] : '0';
      if (c >= '0' && c <= '9') digits.insert(c - '0');
    }
  if (digits.empty()) return "";
  std::string note;
  for (const int d : digits) {
    if (!note.empty()) note += ", ";
    note += "&" + std::to_string(d) + " as " + std::to_string(subst_[static_cast<std::size_t>(d)]) +
            " characters";
  }
  return " (placeholders at their longest: " + note + ")";
}

// Collects the records up to one that starts with > and leaves `record` behind that marker, ready
// for the next block. If the run ends without a marker, `record` still moves on and lies beyond
// last(), which callers can test to see that no block follows. A marker right at the start gives
// an empty block.
std::vector<SourcedLine> read_to_marker(const Context& context, int& record) {
  std::vector<SourcedLine> lines;
  while (record <= context.last() && context.record(record).front() != '>') {
    lines.push_back({context.record(record), record});
    ++record;
  }
  ++record;
  return lines;
}

// Limits the note to lines from records `from` to `to`, both included, so that it mentions only
// placeholders that bear on the warning.
std::string Context::filled_note(const std::vector<SourcedLine>& lines, int from, int to) const {
  std::vector<SourcedLine> some;
  for (const SourcedLine& line : lines)
    if (line.record >= from && line.record <= to) some.push_back(line);
  return filled_note(some);
}

std::string trim_end(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// A longer text is cut so that it has 30 characters with its dots: of 31 characters the first 27
// stay, followed by "...".
std::string quoted(std::string_view text) {
  constexpr std::size_t longest = 30;
  if (text.size() <= longest) return "\"" + std::string(text) + "\"";
  return "\"" + std::string(text.substr(0, longest - 3)) + "...\"";
}

bool has_placeholder(std::string_view text) {
  for (std::size_t q = text.find('&'); q != std::string_view::npos; q = text.find('&', q + 1)) {
    if (q + 1 == text.size()) return true;
    if (text[q + 1] >= '0' && text[q + 1] <= '9') return true;
  }
  return false;
}

// Returns what falls off after the first `shown` characters, or nothing if that is only blanks:
// "ABCDE  " with 3 shown gives "DE". A negative width counts as 0, and the length test keeps
// substr within the text.
std::string lost_after(std::string_view text, int shown) {
  if (shown < 0) shown = 0;
  if (text.size() <= static_cast<std::size_t>(shown)) return "";
  const std::string rest = trim_end(text.substr(static_cast<std::size_t>(shown)));
  if (rest.find_first_not_of(' ') == std::string::npos) return "";
  return rest;
}

std::string lines_text(int n) {
  return std::to_string(n) + (n == 1 ? " line" : " lines");
}

}  // namespace layout

namespace {

using Check = void (*)(layout::Context&);

// Built at the first call and kept. The names must match the run's program exactly, and a name not
// listed here gets no check and no warnings.
const std::map<std::string_view, Check>& checks() {
  static const std::map<std::string_view, Check> table{
      {"dialogue-review", layout::check_dialogue_review},
      {"crossword-puzzle", layout::check_crossword_puzzle},
      {"call-phase-overview", layout::check_call_phase_overview},
      {"picture-response", layout::check_picture_response},
      {"classification-drill", layout::check_classification_drill},
      {"matching-exercise", layout::check_matching_exercise},
      {"sales-call-report", layout::check_sales_call_report},
      {"face-selection", layout::check_face_selection},
      {"objectives-diagram", layout::check_objectives_diagram},
      {"text-entry", layout::check_text_entry},
      {"picture-text-page", layout::check_picture_text_page},
      {"picture-set-page", layout::check_picture_set_page},
  };
  return table;
}

}  // namespace

std::vector<LayoutWarning> check_layout(const LayoutRun& run, const LessonRecords& lesson,
                                        const SubstLengths& subst) {
  std::vector<LayoutWarning> out;
  const auto check = checks().find(run.program);
  if (check == checks().end()) return out;  // the programs without a screen
  layout::Context context(run, lesson, subst, out);
  // The checks add to `out` as they go, so warnings found before an exception are kept, and the
  // fault is reported after them.
  try {
    check->second(context);
  } catch (const layout::PastTheEnd& past) {
    context.warn_run("reads record " + std::to_string(past.record()) +
                     ", which the lesson file does not hold: the program stops with a fault");
  } catch (const frame::Fault& fault) {
    context.warn_run(std::string("stops with a fault: ") + fault.what());
  }
  // A loop of a program can meet the same place twice.
  std::vector<LayoutWarning> unique;
  // Keeps the first of equal warnings and the order in which they were found. The comparison comes
  // before the move, which leaves the element in `out` without its texts.
  for (LayoutWarning& warning : out)
    if (std::find(unique.begin(), unique.end(), warning) == unique.end())
      unique.push_back(std::move(warning));
  return unique;
}

}  // namespace authoring

// What every program's layout check works with: the records of the run, the
// warnings it gives and the folding of text blocks as the frame folds them.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "course/layout_check.h"

namespace authoring::layout {

// A record the run reads that the lesson file does not hold: the program
// stops there with a fault, and the check of the run ends.
class PastTheEnd : public std::runtime_error {
 public:
  explicit PastTheEnd(int record)
      : std::runtime_error("record " + std::to_string(record)), record_(record) {}
  int record() const { return record_; }

 private:
  int record_ = 0;
};

// A line of a text block and the record it came from.
struct SourcedLine {
  std::string text;
  int record = 0;
};

class Context {
 public:
  Context(const LayoutRun& run, const LessonRecords& lesson, const SubstLengths& subst,
          std::vector<LayoutWarning>& out);

  const LayoutRun& run() const { return run_; }
  int first() const { return run_.first_record; }
  int last() const { return run_.last_record; }
  const std::string& arg(int i) const;
  int record_count() const { return static_cast<int>(lesson_.records.size()); }

  // Record n, 40 characters; throws PastTheEnd for a record the file lacks.
  const std::string& record(int n) const;

  // A warning at the source line of record n (at the run's script line, with
  // the record's number, when the course has no lesson source).
  void warn(int record, const std::string& text);
  // A warning about the run as a whole, at its script line.
  void warn_run(const std::string& text);

  // Warns when the text holds a placeholder, which this program shows as it
  // stands ("&3"), since it fills none in this text.
  void warn_unfilled(int record, std::string_view text, std::string_view where);

  // The lines after wrap_lines(indent, width) of the frame, the placeholders
  // filled with texts of their longest length. Each line keeps the record
  // its text starts in.
  std::vector<SourcedLine> wrap(const std::vector<SourcedLine>& lines, int indent, int width) const;
  // The placeholders of the lines and the lengths they are filled with, as
  // " (&3 filled with 30 characters)"; "" when there are none.
  std::string filled_note(const std::vector<SourcedLine>& lines) const;
  // The same for the lines that come from records `from` to `to`.
  std::string filled_note(const std::vector<SourcedLine>& lines, int from, int to) const;

 private:
  const LayoutRun& run_;
  const LessonRecords& lesson_;
  const SubstLengths& subst_;
  std::vector<LayoutWarning>& out_;
};

// The text with the blanks at its end cut off.
std::string trim_end(std::string_view text);
// The text in quotes for a message, cut to a readable length.
std::string quoted(std::string_view text);
// Whether the text holds a placeholder: "&" followed by a digit, or at its end.
bool has_placeholder(std::string_view text);
// The part of `text` from position `from` (from 1) that a program does not
// show, when it holds more than blanks; "" otherwise.
std::string lost_after(std::string_view text, int shown);
// "1 line" / "3 lines"
std::string lines_text(int n);

// The records from `record` on up to the next ">" record, never past the
// run's last record, each a whole line; `record` ends past the ">" record.
std::vector<SourcedLine> read_to_marker(const Context& context, int& record);

// The checks of each program.
void check_dialogue_review(Context& context);
void check_crossword_puzzle(Context& context);
void check_call_phase_overview(Context& context);
void check_picture_response(Context& context);
void check_classification_drill(Context& context);
void check_matching_exercise(Context& context);
void check_sales_call_report(Context& context);
void check_face_selection(Context& context);
void check_objectives_diagram(Context& context);
void check_text_entry(Context& context);
void check_picture_text_page(Context& context);
void check_picture_set_page(Context& context);

}  // namespace authoring::layout

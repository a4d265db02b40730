// The dialogue review's panes on the 80-column screen. A pane wider than 40
// columns reads two records a line; the blocks are folded to the pane width
// and must end before the next element of the screen.
#include "course/layout_context.h"
#include "frame/basic.h"

namespace authoring::layout {

namespace {

constexpr int answer_key_items = 6;

struct Pane {
  std::string name;
  int row = 0;
  int width = 0;
  int last_row = 0;   // the last row the pane may use
  std::string below;  // what stands after its last row
};

// read_text of the program for one pane: reads the block from `record` on,
// two records a line in a pane wider than 40 columns, folds it and returns
// how many rows it takes. `stopped` is the record that ended the reading;
// `numbered` counts the items numbered so far.
int read_text(Context& context, int& record, std::string& stopped, const Pane& pane, int row,
              int& numbered) {
  std::vector<SourcedLine> lines;
  const std::string* r = &context.record(record);
  while (r->front() != '>' && record < context.last()) {
    const int start = record;
    if (r->front() == '<') ++numbered;
    std::string line = r->substr(1) + " ";
    if (pane.width > 40) {
      line = trim_end(line).empty() ? line : trim_end(line);
      ++record;
      const std::string& second = context.record(record);
      if (second.front() == '>')
        context.warn(record, "the " + pane.name + " pane is " + std::to_string(pane.width) +
                                 " columns wide and takes two records a line: this block has an "
                                 "odd number of records, so its \">\" record is shown and the "
                                 "next block runs on into it");
      else if (second.front() == '<')
        context.warn(record, "the " + pane.name +
                                 " pane takes two records a line: this \"<\" "
                                 "record is the second half of a line, so it "
                                 "gets no number and its \"<\" is shown");
      line += second;
    }
    lines.push_back({line, start});
    ++record;
    r = &context.record(record);
  }
  stopped = *r;
  ++record;
  const std::vector<SourcedLine> folded = context.wrap(lines, 1, pane.width);
  const int n = static_cast<int>(folded.size());
  if (n > 0 && row + n - 1 > pane.last_row)
    context.warn(lines.front().record, "the block takes " + lines_text(n) + " from row " +
                                           std::to_string(row) + " in the " + pane.name +
                                           " pane, which ends at row " +
                                           std::to_string(pane.last_row) + " (" + pane.below + ")" +
                                           context.filled_note(lines));
  return n;
}

void response_review(Context& context) {
  const Pane statement{"customer's statement", 2, 51, 4, "\"You responded:\" is on row 5"};
  const Pane items{"statements", 9, 55, 19, "the frame's bottom line is on row 20"};
  const Pane closing{"closing", 21, 70, 24, "the prompt is on row 25"};
  int record = context.first();
  std::string stopped;
  int numbered = 0;
  read_text(context, record, stopped, statement, statement.row, numbered);

  int row = items.row;
  bool first_block = true;
  while (stopped.substr(0, 2) != ">>") {
    if (record > context.last()) {
      context.warn_run(
          "the statements must end with a record that begins with \">>\" before "
          "the run's last record; without one the program reads on past it");
      return;
    }
    row += read_text(context, record, stopped, items, row, numbered);
    if (first_block)
      first_block = false;
    else
      ++row;
  }
  read_text(context, record, stopped, closing, closing.row, numbered);  // all marks Yes
  read_text(context, record, stopped, closing, closing.row, numbered);  // a mark No
}

void answer_key_quiz(Context& context) {
  const Pane statement{"customer's statement", 2, 60, 4, "the next pane starts on row 5"};
  const Pane items{"statements", 11, 60, 23, "the frame's bottom line is on row 24"};
  int record = context.first();
  std::string stopped;
  int numbered = 0;
  read_text(context, record, stopped, statement, statement.row, numbered);

  // The second pane shows its block as stored: 40 characters a line from
  // row 5, column 22, up to the next ">" record.
  const int stored = record;
  int rows = 0;
  for (const std::string* r = &context.record(record); r->front() != '>';
       r = &context.record(record)) {
    context.warn_unfilled(record, *r, "the pane at row 5");
    ++rows;
    ++record;
  }
  ++record;
  if (rows > 5)
    context.warn(stored, "the block at row 5 shows its " + std::to_string(rows) +
                             " records as stored, one a row: it must end by row 9, above the "
                             "frame on row 10");

  int row = items.row;
  while (record <= context.last()) {
    const int start = record;
    row += read_text(context, record, stopped, items, row, numbered) + 1;
    if (numbered > answer_key_items) {
      context.warn(start, "the statements have " + std::to_string(numbered) +
                              " numbered items; the answer key covers six, and the program "
                              "stops with a fault");
      return;
    }
  }
}

}  // namespace

void check_dialogue_review(Context& context) {
  switch (frame::variant_number(context.arg(1))) {
    case 1:
      response_review(context);
      break;
    case 2:
      answer_key_quiz(context);
      break;
    default:
      break;
  }
}

}  // namespace authoring::layout

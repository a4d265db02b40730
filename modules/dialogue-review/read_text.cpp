// Reading one text block of the lesson text into the line list.
#include "frame/basic.h"
#include "review.h"

namespace dialogue_review {

namespace {

// Cuts the trailing spaces of a line; a line of spaces only stays as it is.
std::string trim_spaces(const std::string& line) {
  const std::size_t end = line.find_last_not_of(' ');
  return end == std::string::npos ? line : line.substr(0, end + 1);
}

}  // namespace

void DialogueReview::read_record() {
  record = console.read_record(current_record);
}

// A pane wider than 40 columns takes two records a line: the second record is
// appended whole, first character included, and is not tested for markers.
void DialogueReview::read_text() {
  lines.set_count(0);
  read_record();
  const int last = block.integer(frame::cells::last_record);
  while (record.substr(0, 1) != ">" && current_record < last) {
    if (record.substr(0, 1) == "<") number_item();
    std::string line = frame::mid(record, 2, 39) + " ";
    if (pane_width > 40) {
      line = trim_spaces(line);
      ++current_record;
      read_record();
      line += record;
    }
    const int count = lines.count() + 1;
    lines.set_count(count);
    lines[count] = line;
    ++current_record;
    read_record();
  }
  ++current_record;
  print_pane();
}

}  // namespace dialogue_review

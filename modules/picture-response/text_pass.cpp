// One pass over the lesson text: every record adds a line to the current
// unit, and a record with a unit marker shows the unit at once.
#include "frame/basic.h"
#include "frame/fault.h"
#include "modules/picture-response/picture_response.h"
#include "modules/picture-response/text_unit.h"

namespace picture_response {

using namespace frame::cells;

void PictureResponse::text_pass() {
  balloon_number_ = 0;
  const int last = block_.integer(last_record);
  // The record number ends one past the last record, so that the unit shown
  // last waits for the controller rather than for a continue prompt.
  for (record_ = block_.integer(first_record); record_ <= last; ++record_) {
    const RecordLine line = read_record_line(console_.read_record(record_));
    add_unit_line(line.text);
    switch (line.end) {
      case UnitEnd::balloon:
        show_speech_balloon();
        break;
      case UnitEnd::plain_text:
        show_plain_text();
        break;
      case UnitEnd::title:
        show_title();
        break;
      case UnitEnd::bottom_lines:
        show_bottom_lines();
        break;
      case UnitEnd::request:
        response_request();
        break;
      case UnitEnd::none:
        break;
    }
  }
}

void PictureResponse::add_unit_line(const std::string& text) {
  if (unit_lines_ >= max_unit_lines)
    frame::fault("text unit: record " + std::to_string(record_) + " would be line " +
                 std::to_string(unit_lines_ + 1) + " of one unit; a unit holds at most " +
                 std::to_string(max_unit_lines) + " lines");
  ++unit_lines_;
  block_.set(block_lines[unit_lines_], text);
}

// The unit's line count, at most `at_most` of its lines; the next unit starts
// empty.
int PictureResponse::take_unit_lines(int at_most) {
  const int count = unit_lines_ < at_most ? unit_lines_ : at_most;
  unit_lines_ = 0;
  return count;
}

}  // namespace picture_response

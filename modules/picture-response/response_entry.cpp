// The learner's response: the request text, an empty balloon of the left
// speaker with five writing lines, and the lines typed into it. F1 stops the
// entry so that the text can be played again; the lines typed so far are
// offered again when the request comes back.
#include "frame/basic.h"
#include "frame/line_editor.h"
#include "modules/picture-response/picture_response.h"
#include "modules/picture-response/text_unit.h"

namespace picture_response {

using namespace frame::cells;

namespace {
constexpr int response_lines = 5;
constexpr int line_width = 25;
constexpr int balloon_width = 28;
}  // namespace

void PictureResponse::response_request() {
  response_pending_ = true;
  const int count = take_unit_lines(max_unit_lines);
  erase_balloon();
  print_lines(count, 3, 6);
  continue_prompt();
  prepare_writing_lines();
  // The learner's own balloon does not count among the speakers' balloons.
  draw_balloon(response_lines, balloon_width, Speaker::left);
  print_lines(response_lines, balloon_.text_row, balloon_.text_column);
  console_.locate(24, 3);
  console_.print("Press the F1 key to review the");
  console_.locate(25, 3);
  console_.print("customer's statement.");
  enter_response_lines();
  console_.line(frame::Point{1, 182}, frame::Point{319, 199}, 0, frame::Shape::filled_box);
}

// The writing lines: empty ones of underscores, or in review mode the lines
// kept from before; the answer lines start empty either way.
void PictureResponse::prepare_writing_lines() {
  for (int i = 1; i <= response_lines; ++i) {
    const std::string line =
        review_mode_ ? " " + block_.str(answer_line[i]) : " " + std::string(line_width + 1, '_');
    block_.set(block_lines[i], line);
    block_.set(answer_line[i], "");
  }
}

void PictureResponse::enter_response_lines() {
  const int start = balloon_.text_column + 1;
  for (int j = 1; j <= response_lines; ++j) {
    const int row = balloon_.text_row + j - 1;
    std::string text;
    if (review_mode_) text = frame::mid(block_.str(block_lines[j]), 2);
    bool empty = true;
    for (;;) {
      f1_stop_ = edit_response_line(row, start, text);
      empty = text.empty();
      // The first line may not stay empty: it is offered again.
      if (empty && !f1_stop_ && j == 1) {
        console_.beep();
        continue;
      }
      break;
    }
    if (empty && !f1_stop_) break;  // an empty later line ends the entry
    block_.set(answer_line[j], text);
    if (f1_stop_) {
      // The text is played again; the response is still owed.
      f1_stop_ = false;
      return;
    }
  }
  for (int j = 1; j <= response_lines; ++j) {
    std::string shown = block_.str(answer_line[j]);
    shown.resize(line_width + 1, ' ');
    console_.locate(balloon_.text_row + j - 1, start);
    console_.print(shown);
  }
  response_pending_ = false;
}

// Edits one line of the response; true when the learner pressed F1. On
// return `text` holds the line without its trailing blanks.
bool PictureResponse::edit_response_line(int row, int start, std::string& text) {
  frame::EditLine field;
  field.row = row;
  field.column = start;
  field.width = line_width;
  // In review mode the kept text is offered again, padded with underscores.
  field.blank_fill = review_mode_;
  field.allowed = allowed_;
  if (review_mode_) {
    field.text = text;
    field.text.resize(line_width, '_');
  }
  const frame::EditEnd end =
      frame::edit_line(console_, block_, field, frame::EditorForm::picture_response);
  if (end == frame::EditEnd::review) {
    review_requested_ = true;
    review_mode_ = true;
  }
  console_.locate(row, start);
  console_.print(field.text);
  text = trim_trailing_blanks(field.text);
  return end == frame::EditEnd::review;
}

}  // namespace picture_response

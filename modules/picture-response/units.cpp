// Showing a finished text unit: speech balloon, plain text, title or bottom
// lines.
#include <algorithm>

#include "frame/basic.h"
#include "modules/picture-response/picture_response.h"
#include "modules/picture-response/text_unit.h"

namespace picture_response {

using namespace frame::cells;

namespace {
constexpr int title_lines = 2;
constexpr int bottom_lines = 2;
}  // namespace

int PictureResponse::longest_line(int count) const {
  int longest = 0;
  for (int i = 1; i <= count; ++i)
    longest = std::max(longest, static_cast<int>(block_.str(block_lines[i]).size()));
  return longest;
}

// Balloon k belongs to the speaker of character k of module_arg(4): a digit
// 1 to 9 is the right speaker, anything else (or no character) the left.
void PictureResponse::show_speech_balloon() {
  const int count = take_unit_lines(max_unit_lines);
  const int longest = longest_line(count);
  ++balloon_number_;
  const std::string digit = frame::mid(block_.str(module_arg[4]), balloon_number_, 1);
  const Speaker speaker = frame::val(digit) == 0 ? Speaker::left : Speaker::right;
  draw_balloon(count, longest, speaker);
  print_lines(count, balloon_.text_row, balloon_.text_column);
  continue_prompt();
}

void PictureResponse::show_plain_text() {
  const int count = take_unit_lines(max_unit_lines);
  set_text_colour(1);
  erase_balloon();
  print_lines(count, 3, 6);
  set_text_colour(3);
  continue_prompt();
}

void PictureResponse::show_title() {
  const int count = take_unit_lines(title_lines);
  for (int i = 1; i <= count; ++i)
    block_.set(block_lines[i], centre_title_line(block_.str(block_lines[i])));
  block_.set(block_lines[2], adjust_second_title_line(block_.str(block_lines[2])));
  erase_top_ = 0;
  erase_balloon();
  set_text_colour(1);
  print_lines(count, 1, 2);
  // Later erases keep the title rows.
  erase_top_ = 17;
  set_text_colour(3);
}

void PictureResponse::show_bottom_lines() {
  const int count = take_unit_lines(bottom_lines);
  console_.line(frame::Point{1, 169}, frame::Point{319, 199}, 0, frame::Shape::filled_box);
  print_lines(count, 23, 2);
}

}  // namespace picture_response

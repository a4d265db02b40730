// The lesson text of a scene: each record gives one line of the current text
// unit, and its first character says whether the unit ends there and how it
// is shown.
#pragma once

#include <string>
#include <string_view>

namespace picture_response {

enum class UnitEnd {
  none,          // the line only joins the unit
  balloon,       // ">": a speech balloon of the next speaker
  plain_text,    // "<": plain text at the top of the screen
  title,         // "T": two centred title lines
  bottom_lines,  // "B": two lines at the foot of the screen
  request,       // "I": the request for the learner's response
};

struct RecordLine {
  UnitEnd end = UnitEnd::none;
  std::string text;  // characters 2 to 40, without the blanks at either end
};

RecordLine read_record_line(std::string_view record);

// The text without the blanks (spaces) at its start and end.
std::string trim_blanks(std::string_view text);
// The text without the blanks at its end.
std::string trim_trailing_blanks(std::string_view text);

// A title line centred on the 40-column screen from column 2: 19 blanks less
// half its length in front, cut to 39 characters.
std::string centre_title_line(std::string_view line);

// The second title line loses its first six characters when it mentions a
// "process", which moves it six columns left.
std::string adjust_second_title_line(std::string_view line);

}  // namespace picture_response

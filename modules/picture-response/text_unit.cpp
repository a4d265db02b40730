/*
 * Splits a lesson record into its text and the way its unit ends, and shapes the lines of a title.
 * text_pass() calls read_record_line() for each record and picks the display by the marker.
 * show_title() centres the lines before it adjusts the second, so the six characters cut there are
 * normally blanks added by the centring.
 */
#include "modules/picture-response/text_unit.h"

#include "frame/basic.h"

namespace picture_response {

namespace {

UnitEnd unit_end_of(char marker) {
  switch (marker) {
    case '>':
      return UnitEnd::balloon;
    case '<':
      return UnitEnd::plain_text;
    case 'T':
      return UnitEnd::title;
    case 'B':
      return UnitEnd::bottom_lines;
    case 'I':
      return UnitEnd::request;
    default:
      return UnitEnd::none;
  }
}

}  // namespace

std::string trim_trailing_blanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string trim_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return trim_trailing_blanks(text.substr(first));
}

RecordLine read_record_line(std::string_view record) {
  RecordLine line;
  // front() needs a character; an empty record still joins the unit as an empty line.
  if (record.empty()) return line;
  line.end = unit_end_of(record.front());
  line.text = trim_blanks(record.substr(1));
  return line;
}

std::string centre_title_line(std::string_view line) {
  // Ten characters get 19 - 5 = 14 blanks. From 40 on the count is negative and must become 0
  // before the cast to an unsigned size.
  const int blanks = 19 - static_cast<int>(line.size()) / 2;
  std::string centred(static_cast<std::size_t>(blanks > 0 ? blanks : 0), ' ');
  centred += line;
  return frame::left(centred, 39);
}

std::string adjust_second_title_line(std::string_view line) {
  if (line.find("process") == std::string_view::npos) return std::string(line);
  return frame::mid(line, 7);
}

}  // namespace picture_response

// The picture response on the 40-column graphics screen: the text units of
// one pass, each shown as the program shows it: balloons placed by the
// program's own geometry, plain texts and requests at row 3, column 6,
// titles at rows 1 and 2, bottom lines at rows 23 and 24.
#include <algorithm>

#include "course/layout_context.h"
#include "frame/basic.h"
#include "modules/picture-response/balloon.h"
#include "modules/picture-response/layout.h"
#include "modules/picture-response/text_unit.h"

namespace authoring::layout {

namespace {

using picture_response::UnitEnd;

constexpr int unit_capacity = 50;  // block_lines 1 to 50
constexpr int text_column = 6;     // plain texts and requests

picture_response::Layout layout_of(const Context& context, int variant) {
  switch (variant) {
    case 3:
      return picture_response::layout_b(context.arg(2));
    case 5:
      return picture_response::layout_c();
    case 6:
      return picture_response::layout_d();
    default:
      return picture_response::layout_a(context.arg(1));
  }
}

void warn_cut(Context& context, const SourcedLine& line, int shown, const std::string& what) {
  const std::string lost = lost_after(line.text, shown);
  if (!lost.empty())
    context.warn(line.record, what + " shows " + std::to_string(shown) + " characters of a line; " +
                                  quoted(lost) + " is cut");
}

// Returns the balloon's top (y).
int check_balloon(Context& context, const std::vector<SourcedLine>& lines, int balloon,
                  int bottom) {
  const std::string& digits = context.arg(4);
  const bool right = balloon <= static_cast<int>(digits.size()) &&
                     frame::val(digits.substr(static_cast<std::size_t>(balloon - 1), 1)) != 0;
  int longest = 0;
  for (const SourcedLine& line : lines)
    longest = std::max(longest, static_cast<int>(line.text.size()));
  const int n = static_cast<int>(lines.size());
  const picture_response::BalloonBox box = picture_response::place_balloon(
      n, longest, right ? picture_response::Speaker::right : picture_response::Speaker::left,
      bottom);
  const std::string name =
      std::string("the balloon of the ") + (right ? "right" : "left") + " speaker";
  if (box.y1 < 0) {
    context.warn(lines.front().record, name + " has " + lines_text(n) + "; it holds " +
                                           std::to_string((bottom - 8) / 8) +
                                           " on this layout and runs off the top of the screen");
    return box.y1;
  }
  if (box.x1 < 0 || box.x2 > 319) {
    context.warn(lines.front().record, name + " is as wide as its longest line, " +
                                           std::to_string(longest) + " characters; it holds " +
                                           (right ? "31" : "33") + " and runs off the screen");
    return box.y1;
  }
  for (const SourcedLine& line : lines) warn_cut(context, line, 40 - box.text_column, name);
  return box.y1;
}

// A plain text or a request at row 3, column 6, above the pictures: the
// erase before the next unit clears up to the balloons' bottom.
void check_top_text(Context& context, const std::vector<SourcedLine>& lines, int bottom,
                    const std::string& name) {
  for (const SourcedLine& line : lines) warn_cut(context, line, 40 - text_column, name);
  const int last_row = bottom / 8;
  const int n = static_cast<int>(lines.size());
  if (3 + n - 1 > last_row)
    context.warn(lines.front().record,
                 name + " takes " + lines_text(n) + " from row 3; it must end by row " +
                     std::to_string(last_row) +
                     ", the last row the next balloon erases, above the pictures");
}

// A text at row 3 after a title: the erases keep the title's rows and start
// at y = 17 (or at the top of a higher balloon met since), so the top pixel
// row of row 3 (y = 16) stays on the screen under the title.
void check_under_title(Context& context, const std::vector<SourcedLine>& lines,
                       const std::string& name) {
  if (lines.empty() || lines.front().text.find_first_not_of(' ') == std::string::npos) return;
  context.warn(lines.front().record,
               name +
                   " after the title starts at row 3, and the erases after it keep the "
                   "title rows down to y = 16, the top pixel row of row 3: a row of stray "
                   "pixels stays under the title; start the text with an empty record");
}

void check_two_lines(Context& context, const std::vector<SourcedLine>& lines,
                     const std::string& name, int shown, bool centred) {
  if (lines.size() > 2)
    context.warn(lines[2].record, name + " shows its first two lines; this line is not shown");
  for (std::size_t i = 0; i < std::min<std::size_t>(2, lines.size()); ++i) {
    const SourcedLine& line = lines[i];
    if (!centred) {
      warn_cut(context, line, shown, name);
      continue;
    }
    // A centred line keeps what fits in 39 columns after its blanks.
    const std::string text = picture_response::centre_title_line(line.text);
    const std::size_t lead = text.find_first_not_of(' ');
    if (lead != std::string::npos)
      warn_cut(context, line, static_cast<int>(text.size() - lead), name + " (centred)");
  }
}

}  // namespace

void check_picture_response(Context& context) {
  const int variant = frame::variant_number(context.arg(1));
  if (variant < 1 || variant > 6) return;
  const int bottom = layout_of(context, variant).balloon_bottom;
  std::vector<SourcedLine> unit;
  int balloon = 0;
  // A title was shown, and no balloon since reached the erases up to y = 16.
  bool keeps_row_16 = false;
  // A plain text at row 3 that the next erase (before a balloon, a plain
  // text or a request) leaves its top pixel row of.
  std::vector<SourcedLine> under_title;
  const auto erase = [&] {
    if (!under_title.empty()) check_under_title(context, under_title, "the plain text");
    under_title.clear();
  };
  for (int r = context.first(); r <= context.last(); ++r) {
    const picture_response::RecordLine line = picture_response::read_record_line(context.record(r));
    context.warn_unfilled(r, line.text, "the scene");
    unit.push_back({line.text, r});
    if (static_cast<int>(unit.size()) == unit_capacity + 1)
      context.warn(r, "a text unit of more than 50 lines: the program stops with a fault");
    switch (line.end) {
      case UnitEnd::none:
        continue;
      case UnitEnd::balloon:
        erase();
        if (check_balloon(context, unit, ++balloon, bottom) <= 16) keeps_row_16 = false;
        break;
      case UnitEnd::plain_text:
        check_top_text(context, unit, bottom, "the plain text");
        erase();
        if (keeps_row_16) under_title = unit;
        break;
      case UnitEnd::request:
        check_top_text(context, unit, bottom, "the request");
        erase();
        // The learner's response goes into a balloon, erased first.
        if (keeps_row_16) check_under_title(context, unit, "the request");
        break;
      case UnitEnd::title:
        check_two_lines(context, unit, "the title", 39, true);
        under_title.clear();  // a title erases from the top
        keeps_row_16 = true;
        break;
      case UnitEnd::bottom_lines:
        check_two_lines(context, unit, "the bottom lines", 38, false);
        break;
    }
    unit.clear();
  }
  if (!unit.empty())
    context.warn(unit.front().record,
                 "these lines follow the scene's last unit marker (\">\", \"<\", \"T\", \"B\" "
                 "or \"I\" in the first character of the unit's last record): they are not "
                 "shown");
}

}  // namespace authoring::layout

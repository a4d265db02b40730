// The two screens of the matching exercise: the frame of the 80-column screen
// with its headings and title records, the boxes of the 320x200 screen, and
// the items in their columns.
#include <algorithm>
#include <string>

#include "frame/basic.h"
#include "matching.h"

namespace matching {

using namespace frame::cells;

namespace {

constexpr int heading_width = 36;

std::string rep(int n, char c) {
  return std::string(static_cast<std::size_t>(n), c);
}

// The heading centred in 36 characters, "_" standing for a blank; a longer
// text is cut to 36 characters.
std::string centred_heading(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  const int length = static_cast<int>(text.size());
  const int lead = std::max(0, frame::round_int(18 - length * 0.5));
  std::string heading = frame::left(rep(lead, ' ') + text, heading_width);
  return heading + rep(heading_width - static_cast<int>(heading.size()), ' ');
}

// A frame row: corner, 38 lines, the middle joint, 38 lines, corner.
std::string frame_row(char left, char middle, char right) {
  return std::string(1, left) + rep(38, '\xC4') + middle + rep(38, '\xC4') + right;
}

std::size_t at(int i) {
  return static_cast<std::size_t>(i);
}

// The graphics text colour that stands for a text background: the item
// highlight (green) and the wrong choice (blue) have a colour of their own;
// everything else is plain.
int graphics_text_colour(int background) {
  switch (background) {
    case 2:
      return 2;
    case 1:
      return 1;
    default:
      return 3;
  }
}

}  // namespace

void Matching::build_headings() {
  if (wide_) {
    heading_a_ = centred_heading(block_.str(module_arg[2]));
    heading_b_ = centred_heading(block_.str(module_arg[3]));
  } else {
    heading_a_ = "              column A              ";
    heading_b_ = "              column B              ";
  }
}

void Matching::text_colours(int foreground, int background) {
  if (wide_) {
    console_.color(foreground, background);
  } else {
    console_.store_byte(block_.integer(text_colour_loc), graphics_text_colour(background));
  }
}

void Matching::draw_wide_screen() {
  console_.screen(frame::ScreenMode::text);
  console_.color(2, 0, 0);
  console_.width(80);
  console_.cls();
  console_.locate(4, 1, false);
  console_.print(frame_row('\xDA', '\xD2', '\xBF'));
  for (int row = 5; row <= 20; ++row) {
    console_.locate(row, 1);
    console_.print("\xB3");
    console_.locate(row, 40);
    console_.print("\xBA");
    console_.locate(row, 79);
    console_.print("\xB3");
  }
  console_.locate(21, 1);
  console_.print(frame_row('\xC0', '\xD0', '\xD9'));
  console_.locate(6, 1);
  console_.print(frame_row('\xC3', '\xD7', '\xB4'));
  console_.locate(5, 3);
  console_.print(heading_a_);
  console_.locate(5, 42);
  console_.print(heading_b_);
  const int title = block_.integer(first_record);
  for (int row = 1; row <= 2; ++row) {
    const std::string record = console_.read_record(title + row - 1);
    console_.locate(row, 21, false);
    for (const char c : record)
      console_.print(std::string(1, static_cast<unsigned char>(c) > 128 ? ' ' : c));
  }
}

void Matching::draw_graphics_screen() {
  console_.screen(frame::ScreenMode::graphics);
  console_.graphics_color(1);
  console_.cls();
  console_.line(frame::Point{1, 1}, frame::Point{319, 90}, 1, frame::Shape::box);
  console_.line(frame::Point{1, 93}, frame::Point{319, 189}, 1, frame::Shape::box);
  console_.line(frame::Point{1, 2}, frame::Point{319, 4}, 1, frame::Shape::filled_box);
  console_.line(frame::Point{1, 94}, frame::Point{319, 96}, 1, frame::Shape::filled_box);
}

void Matching::show_items() {
  text_colours(14, 0);
  const ItemTable& items = text_.items;
  for (const int c : {column_a, column_b}) {
    int row = layout_.first_row[at(c)];
    for (int line = items.first_line[at(c)]; line <= items.last_line[at(c)]; ++line) {
      if (row > layout_.last_row[at(c)]) break;
      console_.locate(row, layout_.screen_column[at(c)], false);
      console_.print(items.line[at(line)]);
      ++row;
    }
  }
}

void Matching::show_item(int c, int p, int foreground, int background) {
  if (p < 0 || p > max_items)
    frame::fault("show_item: column " + std::string(c == column_a ? "A" : "B") + " has no item " +
                 std::to_string(p) + " (the answer key names it)");
  const ItemTable& items = text_.items;
  text_colours(foreground, background);
  const int from = items.start[at(c)][at(p)];
  const int to = items.start[at(c)][at(p + 1)] - 1;
  int row = layout_.first_row[at(c)] + from - items.first_line[at(c)];
  for (int line = from; line <= to; ++line) {
    console_.locate(row, layout_.screen_column[at(c)], false);
    console_.print(items.line[at(line)]);
    ++row;
  }
}

}  // namespace matching

// The two picture pages of the 40-column graphics screen. The picture text
// page prints each record from a row and column the script gives, as far as
// column 39; the picture set page prints an introduction from row 3 and a
// caption under each of its four pictures, the second caption of a row
// covering the end of the first.
#include "course/layout_context.h"
#include "frame/basic.h"
#include "modules/picture-set-page/picture_set.h"

namespace authoring::layout {

namespace {

constexpr int screen_rows = 25;
constexpr int introduction_rows = 8;  // rows 3 to 10, above the pictures at pixel row 80

// The characters of a caption record that stay on the screen: from character
// 3 on, up to where the caption beside it starts.
constexpr std::array<int, 4> caption_shown{14, 16, 20, 14};

}  // namespace

void check_picture_text_page(Context& context) {
  const int row = frame::round_int(frame::val(context.arg(2)));
  const int column = frame::round_int(frame::val(context.arg(3)));
  const int shown = 40 - column;
  // Variant 1 draws the shared picture at (4,4) before it clears the text
  // area, from two pixels left of and one above the first text cell to the
  // screen's bottom right corner.
  const LayoutRun& run = context.run();
  const int clear_x = column * 8 - 10;
  const int clear_y = row * 8 - 9;
  if (context.arg(1) == "1" && run.shared_picture_width > 0 &&
      4 + run.shared_picture_width - 1 >= clear_x && 4 + run.shared_picture_height - 1 >= clear_y)
    context.warn_run("the text area, cleared from pixel (" + std::to_string(clear_x) + "," +
                     std::to_string(clear_y) +
                     ") to the bottom right corner, erases part of the "
                     "shared picture (" +
                     std::to_string(run.shared_picture_width) + "x" +
                     std::to_string(run.shared_picture_height) +
                     " at (4,4)): start the text below or right of it");
  for (int r = context.first(); r <= context.last(); ++r) {
    const std::string& record = context.record(r);
    const int at = row + r - context.first();
    if (at > screen_rows) {
      context.warn(r, "this record would be printed on row " + std::to_string(at) +
                          " (the text starts on row " + std::to_string(row) +
                          "): the program stops with a fault");
      return;
    }
    const std::string lost = lost_after(record, shown);
    if (!lost.empty())
      context.warn(r, "the page prints " + std::to_string(shown) +
                          " characters of a record from "
                          "column " +
                          std::to_string(column) + " (to column 39); " + quoted(lost) + " is cut");
    if (record.front() == '>' || record.front() == '<')
      context.warn(r, "the page prints every character of its records: this \"" +
                          record.substr(0, 1) + "\" is shown, and it ends nothing");
    context.warn_unfilled(r, record, "the page");
  }
}

void check_picture_set_page(Context& context) {
  int record = context.first();
  int lines = 0;
  for (const std::string* r = &context.record(record); r->front() != '<';
       r = &context.record(record)) {
    const std::string lost = lost_after(*r, 37);
    if (!lost.empty())
      context.warn(record,
                   "the introduction shows 37 characters of a record; " + quoted(lost) + " is cut");
    context.warn_unfilled(record, *r, "the introduction");
    if (++lines == introduction_rows + 1)
      context.warn(record, "the introduction must end by row 10, above the pictures");
    ++record;
  }
  for (std::size_t k = 0; k < picture_set_page::picture_table.size(); ++k) {
    ++record;
    const std::string& caption = context.record(record);
    const std::string name = "caption " + std::to_string(k + 1);
    if (caption.substr(0, 2).find_first_not_of(' ') != std::string::npos)
      context.warn(record, name + " starts at character 3 of its record; " +
                               quoted(caption.substr(0, 2)) + " is not shown");
    const std::string lost = lost_after(caption, 2 + caption_shown[k]);
    if (!lost.empty())
      context.warn(record, name + " keeps " + std::to_string(caption_shown[k]) +
                               " characters on the screen (characters 3 to " +
                               std::to_string(2 + caption_shown[k]) + "); " + quoted(lost) +
                               (k % 2 == 0 ? " is covered by the caption beside it" : " is cut"));
    context.warn_unfilled(record, caption, name);
  }
}

}  // namespace authoring::layout

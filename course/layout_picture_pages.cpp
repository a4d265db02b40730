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

namespace {

struct Box {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // inclusive
  bool meets(const Box& other) const {
    return x1 <= other.x2 && other.x1 <= x2 && y1 <= other.y2 && other.y1 <= y2;
  }
};

Box caption_box(const picture_set_page::PictureSlot& slot) {
  return {(slot.caption_column - 1) * 8, (slot.caption_row - 1) * 8,
          (slot.caption_column - 1 + slot.caption_length) * 8 - 1, slot.caption_row * 8 - 1};
}

// The page draws each picture, then its caption: a picture that reaches a
// caption printed before it covers it, and its own caption is printed over it.
void check_set_pictures(Context& context) {
  const auto& table = picture_set_page::picture_table;
  for (std::size_t k = 0; k < table.size(); ++k) {
    const int width = context.run().set_picture_widths[k];
    const int height = context.run().set_picture_heights[k];
    if (width <= 0 || height <= 0) continue;
    const Box picture{table[k].corner.x, table[k].corner.y, table[k].corner.x + width - 1,
                      table[k].corner.y + height - 1};
    const std::string name = std::string(table[k].file) + ".scr (" + std::to_string(width) + "x" +
                             std::to_string(height) + ")";
    for (std::size_t j = 0; j < k; ++j)
      if (picture.meets(caption_box(table[j])))
        context.warn_run("the picture " + name + " covers caption " + std::to_string(j + 1) +
                         " on row " + std::to_string(table[j].caption_row) +
                         ", printed before it; it fits above y = " +
                         std::to_string((table[j].caption_row - 1) * 8) +
                         " from y = " + std::to_string(table[k].corner.y));
    if (picture.meets(caption_box(table[k])))
      context.warn_run("caption " + std::to_string(k + 1) + " on row " +
                       std::to_string(table[k].caption_row) + " is printed over the picture " +
                       name + ", which reaches y = " + std::to_string(picture.y2));
  }
}

}  // namespace

void check_picture_set_page(Context& context) {
  check_set_pictures(context);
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

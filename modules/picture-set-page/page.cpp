/*
 * Draws the page from a run of lesson records: the introduction up to a "<" record, then one
 * caption for each picture. frame_page() has to come first because it clears the screen, and
 * print_introduction() before show_pictures() because the caller derives the first caption's
 * record from its result.
 */
#include "page.h"

#include <cstdint>
#include <string>
#include <vector>

#include "frame/basic.h"
#include "picture_set.h"

namespace picture_set_page {

using namespace frame::cells;

void frame_page(frame::Console& console) {
  console.screen(frame::ScreenMode::graphics);
  console.graphics_color(0, 1);
  console.cls();
  // A double rule along the top and down the left side, in the drawing colour.
  console.line(frame::Point{10, 10}, frame::Point{319, 10});
  console.line(frame::Point{12, 12}, frame::Point{319, 12});
  console.line(frame::Point{10, 10}, frame::Point{10, 199});
  console.line(frame::Point{12, 12}, frame::Point{12, 199});
}

int print_introduction(frame::Console& console, const frame::Block& block) {
  int row = 3;
  int record = block.integer(first_record);
  std::string text = console.read_record(record);
  // An empty record yields '\0' here, so it only takes up a row.
  while (text[0] != '<') {
    console.locate(row, 3);
    console.print(frame::left(text, 37));
    ++row;
    ++record;
    text = console.read_record(record);
  }
  return record;
}

void show_pictures(frame::Console& console, const frame::Block& block, int caption_record) {
  const int colour_location = block.integer(text_colour_loc);
  for (const PictureSlot& slot : picture_table) {
    const std::vector<std::uint8_t> picture = console.load_picture(
        block.str(image_dir) + std::string(slot.file) + ".scr", picture_capacity);
    // The picture goes down before its caption, so the text stays readable where they overlap.
    console.put_image(slot.corner, picture);
    console.locate(slot.caption_row, slot.caption_column);
    // Captions print in colour 1; the store after the loop sets 3 again for later text.
    console.store_byte(colour_location, 1);
    // The whole caption, its trailing blanks included.
    console.print(frame::mid(console.read_record(caption_record), 3, slot.caption_length));
    ++caption_record;
  }
  console.store_byte(colour_location, 3);
}

}  // namespace picture_set_page

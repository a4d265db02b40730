#include "print_text.h"

#include <string>

#include "frame/basic.h"

namespace picture_text_page {

namespace {

using namespace frame::cells;

int at(double value) {
  return frame::round_int(value);
}

}  // namespace

void print_text(frame::Console& console, frame::Block& block,
                std::span<const std::uint8_t> picture) {
  double row = frame::val(block.str(module_arg[2]));
  const double column = frame::val(block.str(module_arg[3]));
  // From two pixels left of and one above the first cell to the screen's end.
  console.line(frame::Point{at(column * 8 - 10), at(row * 8 - 9)}, frame::Point{319, 199}, 0,
               frame::Shape::filled_box);
  const int first = block.integer(first_record);
  const int last = block.integer(last_record);
  for (int record = first; record <= last; ++record) {
    console.locate(at(row), at(column));
    const std::string text = console.read_record(record);
    for (int j = 1; j <= 40 - column; ++j) {
      const char c = text[static_cast<std::size_t>(j - 1)];
      int code = static_cast<unsigned char>(c);
      block.set(key_code, code);
      if (code > 228) {
        console.store_byte(block.integer(text_colour_loc), code - 228);
        code = 32;
        block.set(key_code, code);
      }
      if (c == '*') {
        console.print(" ");
        // Two pixels left of and one below the asterisk's cell corner.
        console.put_image(frame::Point{at((column + j) * 8 - 18), at(row * 8 - 7)}, picture);
      } else {
        console.print(std::string(1, static_cast<char>(code)));
      }
    }
    row += 1;
  }
}

}  // namespace picture_text_page

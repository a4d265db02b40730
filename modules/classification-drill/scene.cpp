// The drill's screen: the 320x200 four-colour mode in the controller's colours
// or the fixed ones, and the double frame along the top and left edges.
#include "frame/basic.h"
#include "modules/classification-drill/drill.h"

namespace classification {

void Drill::set_screen() {
  using namespace frame::cells;
  console.screen(frame::ScreenMode::graphics);
  const bool override_set =
      block.integer(colour_override_a) != 0 || block.integer(colour_override_b) != 0;
  if (override_set) {
    console.graphics_color(block.integer(colour_table[15]), block.integer(colour_table[0]));
  } else {
    // 19 carries the intensity bit; the console keeps the low four bits.
    console.graphics_color(19, 0);
  }
  console.cls();
  console.line(frame::Point{1, 1}, frame::Point{319, 1}, 3);
  console.line(frame::Point{1, 1}, frame::Point{1, 199}, 3);
  console.line(frame::Point{3, 3}, frame::Point{319, 3}, 3);
  console.line(frame::Point{3, 3}, frame::Point{3, 199}, 3);
}

void Drill::text_colour(int colour) {
  console.store_byte(block.integer(frame::cells::text_colour_loc), colour);
}

void Drill::print_at(int row, int column, std::string_view text, bool line_end) {
  console.locate(row, column);
  console.print(text, line_end);
}

// The category line of the pending answer, in the graphics text colour in
// force, at its row under the introduction.
void Drill::show_chosen_category() {
  print_at(7 + chosen, 7, frame::left(category_line[static_cast<std::size_t>(chosen)], 32), true);
}

}  // namespace classification

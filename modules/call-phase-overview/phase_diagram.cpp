/*
 * Paints each box from its top edge down to its arrow through colour, locate and print calls on
 * the console, taking the wording and top row from one table. A box fills five rows, so the
 * table's top rows 3, 8, 13 and 18 stack without gaps. The full diagram is four box calls, and the
 * ripple is five full diagrams. Nothing is remembered between calls: a highlight disappears
 * because every box is painted again over the same cells.
 */
#include "phase_diagram.h"

#include <array>
#include <string>
#include <string_view>

namespace call_phase {
namespace {

struct PhaseBox {
  int top_row = 0;
  std::string_view heading;
  std::string_view first_line;
  std::string_view second_line;
};

// Every text is 26 characters wide; its padding is printed with it.
constexpr std::array<PhaseBox, 4> phase_table{{
    {3, "        PHASE ONE         ", "   Establishing Rapport   ", "    with Your Customer    "},
    {8, "        PHASE TWO         ", "   Determining Customer   ", "  Objectives & Situation  "},
    {13, "        PHASE THREE       ", "      Recommending a      ", "      Customer Action     "},
    {18, "         PHASE FOUR       ", "     Obtaining Customer   ", "         Commitment       "},
}};

constexpr int yellow = 14;
constexpr int black = 0;
constexpr int box_column = 3;
constexpr int arrow_column = 15;
constexpr char lower_half_block = '\xDC';
constexpr char full_block = '\xDB';
constexpr char upper_half_block = '\xDF';
constexpr char down_arrow = '\x19';

// A text row of the box in its colours, then the yellow right shadow.
void box_row(frame::Console& console, int row, int foreground, int background,
             std::string_view text) {
  console.color(foreground, background);
  console.locate(row, box_column);
  console.print(text);
  console.color(yellow, black);
  // No locate is needed: 26 characters from column 3 end at column 28, so the cursor already
  // stands at 29. A text of another width would shift the shadow.
  console.print(std::string(1, full_block));
}

}  // namespace

void draw_phase_box(frame::Console& console, int phase, bool highlighted) {
  // A phase outside 1 to 4 makes at() throw std::out_of_range before anything is drawn; 0 becomes
  // a huge index through the unsigned cast.
  const PhaseBox& box = phase_table.at(static_cast<std::size_t>(phase - 1));
  const int background = highlighted ? 3 : 2;
  const int line_colour = highlighted ? 15 : 0;
  const int top = box.top_row;
  if (phase == 1) {
    console.color(yellow, black);
    console.locate(2, 10);
    console.print("CALL PHASES");
  }
  // The box colour is the foreground here, so the half blocks show it in the lower half of the row
  // and black above.
  console.color(background, black);
  console.locate(top, box_column);
  console.print(std::string(26, lower_half_block));
  box_row(console, top + 1, yellow, background, box.heading);
  box_row(console, top + 2, line_colour, background, box.first_line);
  box_row(console, top + 3, line_colour, background, box.second_line);
  console.color(yellow, black);
  // One column right of the box, so the bottom shadow spans columns 4 to 29 and meets the right
  // shadow at its corner.
  console.locate(top + 4, box_column + 1);
  console.print(std::string(26, upper_half_block));
  // The arrow goes over the shadow, in the box's own background.
  console.color(yellow, background);
  console.locate(top + 4, arrow_column);
  console.print(std::string(1, down_arrow));
}

void draw_phase_diagram(frame::Console& console, int highlight) {
  for (int phase = 1; phase <= 4; ++phase) draw_phase_box(console, phase, phase == highlight);
}

void phase_ripple(frame::Console& console) {
  for (const int highlight : {1, 2, 3, 4, 0}) draw_phase_diagram(console, highlight);
}

}  // namespace call_phase

// The objectives diagram: two text blocks above the drawing, characters 2 to
// 34 of each record at column 2, the first from row 1 and the second from row
// 4. The strip cleared for the second block ends at row 9 and the drawing
// begins at row 11.
#include "course/layout_context.h"

namespace authoring::layout {

namespace {

constexpr int shown_to = 34;       // characters 2 to 34 of a record
constexpr int cleared_to_row = 9;  // the strip a block clears: pixel rows 17 to 69
constexpr int above_drawing = 10;  // the upper step's top face starts at pixel row 80
constexpr int steps = 2;

}  // namespace

void check_objectives_diagram(Context& context) {
  int record = context.first();
  int row = 1;
  for (int step = 1; record < context.last(); ++step) {
    if (step > steps) {
      context.warn(record,
                   "a third text block: the diagram has labels for two steps, and the "
                   "program stops with a fault");
      return;
    }
    const int start = record;
    int lines = 0;
    for (const std::string* r = &context.record(record); r->front() != '>';
         r = &context.record(record)) {
      const std::string lost = lost_after(*r, shown_to);
      if (!lost.empty())
        context.warn(record, "the diagram shows characters 2 to 34 of a record; " + quoted(lost) +
                                 " is cut");
      context.warn_unfilled(record, *r, "the text");
      ++lines;
      ++record;
    }
    ++record;
    const bool more = record < context.last();
    const int last_row = more ? cleared_to_row : above_drawing;
    if (lines > 0 && row + lines - 1 > last_row)
      context.warn(
          start, "the text block takes rows " + std::to_string(row) + " to " +
                     std::to_string(row + lines - 1) + "; it must end by row " +
                     std::to_string(last_row) +
                     (more ? ", the last row cleared for the next block" : ", above the drawing"));
    row = 4;
  }
}

}  // namespace authoring::layout

/*
 * Walks the lesson records from first_record, printing lines until a ">" record and then the label
 * of that step. The record number runs on across blocks, while the row goes back to 4 after each.
 * The continue prompt appears only while records remain before last_record.
 */
#include "text_blocks.h"

#include <string>

#include "continue_prompt.h"
#include "frame/basic.h"
#include "frame/fault.h"

namespace objectives_diagram {

namespace {

void show_label(frame::Console& console, const Labels& labels, int step) {
  // Tested before the array is indexed, since step 3 would read past its two entries.
  if (step > step_count)
    frame::fault("objectives diagram: text block " + std::to_string(step) +
                 " comes before last_record, but the diagram has labels for " +
                 std::to_string(step_count) + " steps only");
  const Label& label = labels[static_cast<std::size_t>(step - 1)];
  for (int i = 0; i < label_lines; ++i) {
    console.locate(label.first_row + i, label.column);
    console.print(label.lines[static_cast<std::size_t>(i)]);
  }
}

}  // namespace

void show_text_blocks(frame::Console& console, const frame::Block& block, frame::Point base,
                      const Labels& labels) {
  int record = block.integer(frame::cells::first_record);
  const int last = block.integer(frame::cells::last_record);
  int step = 1;
  int row = 1;
  while (record < last) {
    // The text strip above the upper step; rows 1 and 2 lie above it.
    console.line(frame::Point{1, 17}, frame::Point{319, base.y - 31}, 0, frame::Shape::filled_box);
    std::string text = console.read_record(record);
    // last_record is not tested in here, so a block runs on to its ">" record.
    while (text[0] != '>') {
      console.locate(row, 2);
      console.print(frame::mid(text, 2, 33));
      ++row;
      ++record;
      text = console.read_record(record);
    }
    show_label(console, labels, step);
    ++step;
    ++record;  // past the ">" record
    row = 4;
    if (record < last) continue_prompt(console, block);
  }
}

}  // namespace objectives_diagram

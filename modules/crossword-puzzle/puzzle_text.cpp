// Reads the puzzle text: the grid rows, one separator record starting with
// ">", then the clue and answer lines. A text outside that format is refused
// here, before anything is shown.
#include <string>

#include "frame/basic.h"
#include "frame/fault.h"
#include "frame/lesson_text.h"
#include "modules/crossword-puzzle/crossword.h"

namespace crossword {

namespace {

std::string range_of(int first, int last) {
  return "records " + std::to_string(first) + " to " + std::to_string(last);
}

// A letter in the last grid column would put its right bar outside the cell
// line and under the clue list heading.
void check_grid_row(const std::string& row, int position, int record) {
  if (static_cast<int>(row.size()) >= grid_width && row[grid_width - 1] != ' ')
    frame::fault("load_puzzle_text: grid row " + std::to_string(position) + " (record " +
                 std::to_string(record) + ") has a letter in column " + std::to_string(grid_width) +
                 ", which must stay empty");
}

}  // namespace

void load_puzzle_text(Puzzle& puzzle, frame::Console& console, const frame::Block& block) {
  const int first = block.integer(frame::cells::first_record);
  const int last = block.integer(frame::cells::last_record);
  const int count = last - first + 1;
  if (count > max_records)
    frame::fault("load_puzzle_text: " + range_of(first, last) + " are " + std::to_string(count) +
                 " records; the puzzle text holds at most " + std::to_string(max_records));
  puzzle.first_record = first;
  puzzle.grid_rows = 0;
  bool separated = false;
  for (int r = first; r <= last; ++r) {
    const std::string record = console.read_record(r);
    const int position = r - first + 1;
    puzzle.records[static_cast<std::size_t>(position)] =
        separated ? frame::left(record, clue_view_width) : frame::left(record, grid_width);
    if (record.empty() || record.front() != '>') continue;
    if (separated)
      frame::fault("load_puzzle_text: record " + std::to_string(r) +
                   " is a second separator (the first is record " +
                   std::to_string(first + puzzle.grid_rows) + ")");
    separated = true;
    puzzle.grid_rows = r - first;
    if (puzzle.grid_rows == 0)
      frame::fault("load_puzzle_text: no grid rows before the separator, record " +
                   std::to_string(r));
    if (puzzle.grid_rows > max_grid_rows)
      frame::fault("load_puzzle_text: " + std::to_string(puzzle.grid_rows) +
                   " grid rows before the separator (record " + std::to_string(r) +
                   "); the screen holds at most " + std::to_string(max_grid_rows));
  }
  puzzle.record_count = count;
  if (!separated)
    frame::fault("load_puzzle_text: no separator record starting with \">\" in " +
                 range_of(first, last));
  for (int i = 1; i <= puzzle.grid_rows; ++i)
    check_grid_row(puzzle.records[static_cast<std::size_t>(i)], i, first + i - 1);
}

}  // namespace crossword

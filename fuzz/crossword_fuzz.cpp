// The crossword builder on any puzzle text: the input is the lesson text, 40
// bytes a record, and the puzzle runs from record 1 to the last one. The text
// is loaded, the grid built and the clue list laid out and checked.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "frame/fault.h"
#include "fuzz/record_console.h"
#include "modules/crossword-puzzle/crossword.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::RecordConsole console;
  console.set_records(std::string_view(reinterpret_cast<const char*>(data), size));
  if (console.record_count() == 0) return 0;
  frame::Block& block = console.block();
  block.set(frame::cells::first_record, 1);
  block.set(frame::cells::last_record, console.record_count());
  crossword::Puzzle puzzle;
  try {
    crossword::load_puzzle_text(puzzle, console, block);
    crossword::build_grid(puzzle);
    crossword::check_clue_list(puzzle);
  } catch (const frame::Fault&) {
    return 0;
  }
  // A puzzle that passed the checks has its numbers on the grid rows.
  for (int k = 1; k <= puzzle.number_count; ++k)
    if (puzzle.number_row[k] < 2 || puzzle.number_row[k] > 2 * puzzle.grid_rows) std::abort();
  return 0;
}

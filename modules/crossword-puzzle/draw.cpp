// The crossword screen: the box-drawn grid with its word numbers on the left,
// the clue list on the right.
#include <string>

#include "frame/basic.h"
#include "modules/crossword-puzzle/crossword.h"

namespace crossword {

int colour(const frame::Block& block, int entry) {
  return block.integer(frame::cells::colour_table[entry]);
}

void draw_crossword(Crossword& game, frame::Console& console, const frame::Block& block) {
  const Puzzle& puzzle = game.puzzle;
  console.cls();
  console.screen(frame::ScreenMode::text);
  console.width(80);
  console.color(colour(block, 2));
  const int g = puzzle.grid_rows;
  for (int i = 1; i <= g; ++i) {
    console.locate(2 * i - 1, 1, false);
    console.print(puzzle.border_lines[i]);
    console.locate(2 * i, 1);
    console.print(puzzle.cell_lines[i]);
  }
  console.locate(2 * g + 1, 1);
  console.print(puzzle.border_lines[g + 1]);

  for (int k = 1; k <= puzzle.number_count; ++k) {
    console.color(colour(block, 6));
    console.locate(puzzle.number_row[k] - 1, puzzle.number_col[k] - 1);
    console.print(std::to_string(k));
  }

  // The clue list takes the colour last set: that of the numbers.
  const ClueList list = lay_out_clues(puzzle);
  for (const Placed& text : list.texts) {
    console.locate(text.row, text.column);
    console.print(text.text);
  }
  game.play.answer_count = list.answer_count;
  game.play.answers = list.answers;
}

}  // namespace crossword

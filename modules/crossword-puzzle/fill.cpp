// Writing answers into the grid, and clearing the prompt rows.
#include <string>

#include "frame/basic.h"
#include "modules/crossword-puzzle/crossword.h"

namespace crossword {

namespace {
constexpr int fills_to_finish = 10;
}

void clear_prompt_rows(frame::Console& console) {
  const std::string blank(79, ' ');
  console.locate(24, 1);
  console.print(blank);
  console.locate(25, 1);
  console.print(blank);
}

// Writes the answer into the empty boxes of its word, one letter a box, from
// the numbered cell on, and counts it; the tenth fill ends the play.
void fill_word(Crossword& game, frame::Console& console, frame::Block& block, int answer_index) {
  const Puzzle& puzzle = game.puzzle;
  Play& play = game.play;
  block.set(frame::cells::scratch_word, play.answers[answer_index]);
  const std::string word = block.str(frame::cells::scratch_word);
  const int across = static_cast<int>(puzzle.across.size());
  const bool runs_across = answer_index <= across;
  const int m =
      frame::round_int(frame::val(runs_across ? frame::mid(puzzle.across, answer_index, 1)
                                              : frame::mid(puzzle.down, answer_index - across, 1)));
  console.color(colour(block, 14));
  for (int t = 1; t <= static_cast<int>(word.size()); ++t) {
    if (runs_across)
      console.locate(puzzle.number_row[m], puzzle.number_col[m] + 2 * (t - 1));
    else
      console.locate(puzzle.number_row[m] + 2 * (t - 1), puzzle.number_col[m]);
    console.print(frame::mid(word, t, 1));
  }
  ++play.solved;
  if (play.solved == fills_to_finish) {
    play.done = true;
    clear_prompt_rows(console);
  }
}

void reveal_all(Crossword& game, frame::Console& console, frame::Block& block) {
  for (int a = 1; a <= game.play.answer_count; ++a) fill_word(game, console, block, a);
  game.play.done = true;
}

}  // namespace crossword

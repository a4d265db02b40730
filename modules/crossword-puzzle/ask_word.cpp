// Asks for one word, two tries: a right word is praised, a wrong one gets a
// second try, and after the second wrong one the right word is announced.
#include <string>

#include "modules/crossword-puzzle/crossword.h"

namespace crossword {

void ask_word(Crossword& game, frame::Console& console, frame::Block& block, int answer_index,
              const std::string& number_key, const std::string& kind) {
  Play& play = game.play;
  block.set(frame::cells::scratch_word, play.answers[answer_index]);
  play.tries = 1;
  for (;;) {
    clear_prompt_rows(console);
    console.locate(24, 1);
    console.color(colour(block, 2));
    console.print("Type the corresponding word for " + number_key + kind + ": ");
    const std::string word = block.str(frame::cells::scratch_word);
    answer_entry_field(console, block, play.reader, 24, console.cursor_column(),
                       static_cast<int>(word.size()));
    console.locate(25, 40);
    if (block.str(frame::cells::answer_line[1]) == word) {
      console.print("Your answer is correct!");
      console.delay(play.delay_count);
      return;
    }
    if (play.tries == 1) {
      play.tries = 2;
      console.print("Incorrect, try again.");
      console.delay(play.delay_count);
      continue;
    }
    console.print("The correct answer is ...");
    console.delay(play.delay_count);
    return;
  }
}

}  // namespace crossword

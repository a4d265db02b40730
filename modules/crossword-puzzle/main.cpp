// Crossword puzzle: the grid, clues and answers come from the lesson text.
// The puzzle is read and the grid built before the controller's pause, with
// nothing shown; then the screen is drawn and the play runs. At the end the
// foreground is left in the colour of the filled-in words.
#include "frame/module.h"
#include "modules/crossword-puzzle/crossword.h"

int main() {
  frame::run_module({"crossword-puzzle", frame::StartPause::by_module, frame::HandBack::wide},
                    [](frame::Context& context) {
                      crossword::Crossword game{};
                      crossword::load_puzzle_text(game.puzzle, context.console, context.block);
                      crossword::build_grid(game.puzzle);
                      crossword::check_clue_list(game.puzzle);
                      if (frame::start_pause(context)) return;
                      crossword::draw_crossword(game, context.console, context.block);
                      crossword::play_crossword(game, context.console, context.block);
                      frame::Console& console = context.console;
                      console.color(crossword::colour(context.block, 14));
                    });
}

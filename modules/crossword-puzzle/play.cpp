// The play on the two bottom rows: A or D, Enter, the word's number, then
// the word itself; Space fills in every answer and ends the play.
#include <string>

#include "frame/basic.h"
#include "modules/crossword-puzzle/crossword.h"

namespace crossword {

namespace {

constexpr int enter = 13;
constexpr int backspace = 8;

enum class Choice { reveal, across, down };

int code_of(char c) {
  return static_cast<unsigned char>(c);
}

void echo(frame::Console& console, const Play& play, const std::string& text) {
  console.locate(play.echo_row, play.echo_column);
  console.print(text);
}

// Reads printable keys at the echo place until one is there, folded to
// capitals and shown; control keys and codes from 127 on are passed over.
void read_direction_key(Play& play, frame::Console& console, frame::Block& block) {
  for (;;) {
    console.locate(play.echo_row, play.echo_column);
    const char key = play.reader.read(console);
    int code = code_of(key);
    block.set(frame::cells::key_code, code);
    play.key = std::string(1, key);
    if (code >= 97 && code <= 122) {
      code -= 32;
      block.set(frame::cells::key_code, code);
      play.key = std::string(1, static_cast<char>(code));
    }
    if (code >= 32 && code <= 126) {
      echo(console, play, play.key);
      return;
    }
  }
}

// The A/D prompt: a letter, then Enter (Backspace takes the letter back).
Choice choose_direction(Play& play, frame::Console& console, frame::Block& block) {
  console.locate(24, 1, true, 7, 7);
  console.color(colour(block, 2), 0);
  console.print("Type A for Across, D for Down, then press ENTER, or Space Bar continues.");
  play.reader.discard(console);
  play.echo_row = console.cursor_row();
  play.echo_column = console.cursor_column();
  for (;;) {
    read_direction_key(play, console, block);
    if (play.key == " ") return Choice::reveal;
    int code = 0;
    while (code != enter && code != backspace) code = code_of(play.reader.read(console));
    if (code == enter) {
      if (play.key == "A") return Choice::across;
      if (play.key == "D") return Choice::down;
    }
    echo(console, play, " ");
  }
}

// The number prompt of one direction; the index of the chosen answer, or 0
// when the key is not one of that direction's numbers.
int choose_word(Play& play, frame::Console& console, const std::string& numbers,
                const std::string& prompt, int first_index) {
  console.locate(25, 1);
  console.print(prompt);
  play.number_key = std::string(1, play.reader.read(console));
  const int position = frame::instr(1, numbers, play.number_key);
  return position == 0 ? 0 : first_index + position;
}

}  // namespace

void play_crossword(Crossword& game, frame::Console& console, frame::Block& block) {
  Play& play = game.play;
  const Puzzle& puzzle = game.puzzle;
  play.delay_count = 500;
  play.solved = 0;
  play.done = false;
  while (!play.done) {
    clear_prompt_rows(console);
    const Choice choice = choose_direction(play, console, block);
    if (choice == Choice::reveal) {
      clear_prompt_rows(console);
      reveal_all(game, console, block);
      break;
    }
    const bool across = choice == Choice::across;
    play.answer_index =
        across ? choose_word(play, console, puzzle.across,
                             "Type the number that corresponds to the ACROSS column.", 0)
               : choose_word(play, console, puzzle.down,
                             "Type the number that corresponds to the DOWN column.",
                             static_cast<int>(puzzle.across.size()));
    if (play.answer_index == 0) continue;
    ask_word(game, console, block, play.answer_index, play.number_key,
             across ? " ACROSS" : " DOWN");
    fill_word(game, console, block, play.answer_index);
  }
}

}  // namespace crossword

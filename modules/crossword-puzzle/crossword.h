// The crossword puzzle: its grid, clues and answers come from the lesson text;
// the learner picks a word by direction and number and types it, two tries a
// word; Space fills in every answer.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "frame/block.h"
#include "frame/console.h"
#include "modules/crossword-puzzle/char_reader.h"

namespace crossword {

// The sizes of the program's arrays, which a puzzle text must respect.
inline constexpr int max_records = 50;    // the record list, elements 1 to 50
inline constexpr int max_grid_rows = 11;  // 2G + 1 rows stay above the prompt rows 24 and 25
inline constexpr int grid_width = 20;     // the grid view of a record; column 20 stays empty
inline constexpr int max_numbers = 9;     // number_row and number_col, elements 1 to 9
inline constexpr int max_answers = 10;    // the answer list, elements 1 to 10
inline constexpr int last_clue_row = 23;  // the clue list stays above the prompt rows
inline constexpr int clue_view_width = 30;

// Box characters of the grid (code page 437).
inline constexpr char vertical_bar = '\xB3';    // 179
inline constexpr char horizontal_bar = '\xC4';  // 196

// What the program builds from the puzzle text before anything is shown.
struct Puzzle {
  std::array<std::string, max_records + 1> records{};  // 1..N: grid views, separator, clue views
  int grid_rows = 0;                                   // G
  int record_count = 0;                                // N
  int first_record = 0;  // the lesson record of element 1, for messages
  // Cell lines 0..G+1 (40 characters; 0 and G+1 are 46 spaces) and border
  // lines 1..G+1 (60 characters); border line i lies above cell line i.
  std::array<std::string, max_grid_rows + 2> cell_lines{};
  std::array<std::string, max_grid_rows + 2> border_lines{};
  int number_count = 0;                           // K
  std::array<int, max_numbers + 1> number_row{};  // screen row of the numbered cell
  std::array<int, max_numbers + 1> number_col{};  // screen column of the numbered cell
  std::string across;  // one digit for each numbered word that runs across
  std::string down;    // the same for the words that run down
};

// One text of the clue list at its place on the screen.
struct Placed {
  int row = 0;
  int column = 0;
  std::string text;
};

// The clue list as it goes on the screen, and the answer list it yields.
struct ClueList {
  std::vector<Placed> texts;  // "ACROSS", "DOWN", the clue numbers and the clue lines
  int answer_count = 0;       // W
  std::array<std::string, max_answers + 1> answers{};  // 1..W: the answer words
  std::array<int, max_answers + 1> answer_record{};    // where each answer line stands
  int last_row = 0;                                    // the lowest row the list uses
};

// The play on the two bottom rows.
struct Play {
  long delay_count = 0;
  int solved = 0;
  bool done = false;
  int answer_count = 0;
  std::array<std::string, max_answers + 1> answers{};
  int echo_row = 0;
  int echo_column = 0;
  std::string key;
  std::string number_key;
  int answer_index = 0;
  int tries = 0;
  CharReader reader;
};

// The whole state of one run; it starts empty at every start.
struct Crossword {
  Puzzle puzzle;
  Play play;
};

// Before the start pause, without any screen output.
void load_puzzle_text(Puzzle& puzzle, frame::Console& console, const frame::Block& block);
void build_grid(Puzzle& puzzle);
ClueList lay_out_clues(const Puzzle& puzzle);
void check_clue_list(const Puzzle& puzzle);

// The screen and the play.
void draw_crossword(Crossword& game, frame::Console& console, const frame::Block& block);
void play_crossword(Crossword& game, frame::Console& console, frame::Block& block);
void ask_word(Crossword& game, frame::Console& console, frame::Block& block, int answer_index,
              const std::string& number_key, const std::string& kind);
void fill_word(Crossword& game, frame::Console& console, frame::Block& block, int answer_index);
void reveal_all(Crossword& game, frame::Console& console, frame::Block& block);
void clear_prompt_rows(frame::Console& console);
void answer_entry_field(frame::Console& console, frame::Block& block, CharReader& reader, int row,
                        int column, int length);

// A colour of colour_table.
int colour(const frame::Block& block, int entry);

}  // namespace crossword

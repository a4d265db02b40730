// The clue list in the right half of the screen: "ACROSS", the clues with
// their numbers, "DOWN" before the first down clue; the answer lines are not
// shown but give the answer list.
#include <string>

#include "frame/basic.h"
#include "frame/fault.h"
#include "modules/crossword-puzzle/crossword.h"

namespace crossword {

namespace {

constexpr int heading_column = 40;
constexpr int down_column = 42;
constexpr int number_column = 46;
constexpr int text_column = 47;

int length(const std::string& text) {
  return static_cast<int>(text.size());
}

// The number of the clue that follows the first w answer lines: across
// numbers first, then down numbers.
std::string clue_number(const Puzzle& puzzle, int w) {
  const int across = length(puzzle.across);
  return w + 1 <= across ? frame::mid(puzzle.across, w + 1, 1)
                         : frame::mid(puzzle.down, w + 1 - across, 1);
}

// The word of an answer line: from its second character up to the first space.
std::string answer_word(const std::string& line) {
  const int space = frame::instr(2, line, " ");
  return space == 0 ? frame::mid(line, 2) : frame::mid(line, 2, space - 2);
}

std::string record_name(const Puzzle& puzzle, int r) {
  return "record " + std::to_string(puzzle.first_record + r - 1);
}

}  // namespace

ClueList lay_out_clues(const Puzzle& puzzle) {
  ClueList list;
  bool new_clue = true;
  int row = 2;
  list.texts.push_back({row, heading_column, "ACROSS"});
  for (int r = puzzle.grid_rows + 2; r <= puzzle.record_count; ++r) {
    const std::string& record = puzzle.records[r];
    if (!record.empty() && record.front() == '*') {
      if (list.answer_count == max_answers)
        frame::fault("lay_out_clues: " + record_name(puzzle, r) + " is answer line " +
                     std::to_string(max_answers + 1) + "; the puzzle holds at most " +
                     std::to_string(max_answers) + " answers");
      ++list.answer_count;
      list.answers[list.answer_count] = record;
      list.answer_record[list.answer_count] = r;
      new_clue = true;
    } else if (new_clue) {
      const std::string number = clue_number(puzzle, list.answer_count);
      if (list.answer_count > 1 && number == frame::left(puzzle.down, 1)) {
        ++row;
        list.texts.push_back({row, down_column, "DOWN"});
      }
      list.texts.push_back({row + 1, number_column, number});
      ++row;
      list.texts.push_back({row, text_column, record});
      new_clue = false;
    } else {
      ++row;
      list.texts.push_back({row, text_column, record});
    }
  }
  for (int a = 1; a <= list.answer_count; ++a) list.answers[a] = answer_word(list.answers[a]);
  list.last_row = row;
  return list;
}

// Every numbered word needs a word to type: an empty answer would leave the
// entry field with nothing to accept, and an answer without a numbered word
// has no place in the grid.
void check_clue_list(const Puzzle& puzzle) {
  const ClueList list = lay_out_clues(puzzle);
  for (int a = 1; a <= list.answer_count; ++a)
    if (list.answers[a].empty())
      frame::fault("check_clue_list: answer " + std::to_string(a) + " (" +
                   record_name(puzzle, list.answer_record[a]) + ") has no word after its \"*\"");
  const int words = length(puzzle.across) + length(puzzle.down);
  if (list.answer_count != words)
    frame::fault("check_clue_list: " + std::to_string(list.answer_count) + " answer lines for " +
                 std::to_string(words) + " numbered words (across \"" + puzzle.across +
                 "\", down \"" + puzzle.down + "\")");
  if (list.last_row > last_clue_row)
    frame::fault("check_clue_list: the clue list reaches row " + std::to_string(list.last_row) +
                 "; it must end by row " + std::to_string(last_clue_row) +
                 ", above the prompt rows");
}

}  // namespace crossword

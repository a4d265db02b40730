// The crossword: the grid rows (20 columns of each record), the separator, then
// the clues (30 columns) and answer lines. The grid and the clue list are
// built by the program's own code; each answer is then laid on the word its
// number names, as the program writes it into the grid.
#include <cctype>

#include "course/layout_context.h"
#include "frame/fault.h"
#include "modules/crossword-puzzle/crossword.h"

namespace authoring::layout {

namespace {

// Replays how the crossword loads, numbers and lays out its puzzle, and warns at the record where
// the program would stop or show something wrong. The load step fills one Puzzle, its records
// numbered from 1, and ends the check for a text it refuses. The grid is built next and the clue
// list after it, both from that same Puzzle. Each answer is then followed cell by cell through the
// grid, where a blank cell or the grid's edge ends its word.
bool letter_cell(const crossword::Puzzle& puzzle, int row, int column) {
  // A cell outside the grid counts as blank, which is what stops the box count in check_answer at
  // the edge instead of reading past it.
  if (row < 1 || row > puzzle.grid_rows || column < 1 || column > crossword::grid_width)
    return false;
  const std::string& line = puzzle.records[static_cast<std::size_t>(row)];
  // A stored row that is too short for the column also counts as blank. Columns count from 1 and
  // string positions from 0, hence the minus one.
  return column <= static_cast<int>(line.size()) &&
         line[static_cast<std::size_t>(column - 1)] != ' ';
}

// Makes no range check of its own: callers first ask letter_cell, or stay within the boxes that
// letter_cell has counted.
char grid_letter(const crossword::Puzzle& puzzle, int row, int column) {
  return puzzle.records[static_cast<std::size_t>(row)][static_cast<std::size_t>(column - 1)];
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char above 127 can have.
char capital(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Reads the puzzle text as the program does; false when the program refuses
// it (each reason is a warning).
bool load(Context& context, crossword::Puzzle& puzzle) {
  const int first = context.first();
  const int count = context.last() - first + 1;
  // Must come before the loop, which writes one slot of puzzle.records for each record of the run.
  // The warning is placed at the first record that no longer fits.
  if (count > crossword::max_records) {
    context.warn(first + crossword::max_records,
                 "the puzzle text is " + std::to_string(count) + " records; the crossword holds " +
                     std::to_string(crossword::max_records) + " and stops with a fault");
    return false;
  }
  puzzle.first_record = first;
  puzzle.record_count = count;
  // Zero stands for "no separator seen yet"; it selects the width kept of each record and exposes
  // a second or a missing separator.
  int separator = 0;
  for (int r = first; r <= context.last(); ++r) {
    const std::string& record = context.record(r);
    const int position = r - first + 1;
    const int view = separator != 0 ? crossword::clue_view_width : crossword::grid_width;
    puzzle.records[static_cast<std::size_t>(position)] =
        record.substr(0, static_cast<std::size_t>(view));
    if (record.front() == '>') {
      if (separator != 0) {
        context.warn(r, "a second separator in the puzzle text: the crossword stops with a fault");
        return false;
      }
      separator = r;
      // The separator itself is not counted: with first 10 and the separator at record 14, records
      // 10 to 13 give 4 grid rows.
      puzzle.grid_rows = r - first;
      continue;
    }
    const std::string lost = lost_after(record, view);
    if (!lost.empty())
      context.warn(
          r, separator != 0
                 ? "the clue list shows 30 characters of a clue line; " + quoted(lost) + " is cut"
                 : "the grid is 20 columns wide; " + quoted(lost) + " is not part of it");
  }
  if (separator == 0) {
    context.warn(first,
                 "the puzzle text has no separator record (first character \">\") after "
                 "its grid rows: the crossword stops with a fault");
    return false;
  }
  // Zero rows means that the separator is the very first record of the run.
  if (puzzle.grid_rows == 0 || puzzle.grid_rows > crossword::max_grid_rows) {
    context.warn(separator, "the grid has " + std::to_string(puzzle.grid_rows) +
                                " rows; the screen holds 1 to " +
                                std::to_string(crossword::max_grid_rows) +
                                " above the prompt rows, and the crossword stops with a fault");
    return false;
  }
  // The loop goes on after a bad row, so one run of the check reports each row with this fault.
  bool sound = true;
  for (int i = 1; i <= puzzle.grid_rows; ++i)
    if (letter_cell(puzzle, i, crossword::grid_width)) {
      context.warn(first + i - 1,
                   "a letter in grid column 20, which must stay empty (the clue "
                   "list heading covers it): the crossword stops with a fault");
      sound = false;
    }
  return sound;
}

// Whether the grid spells its words: a grid that marks every cell with the
// same character says nothing about the letters.
bool spells_words(const crossword::Puzzle& puzzle) {
  // Zero means no letter has been met yet. Two letters that differ after capitalising settle the
  // question; a grid of only "X" and "x", or with no letters, ends as false.
  char seen = 0;
  for (int i = 1; i <= puzzle.grid_rows; ++i)
    for (int j = 1; j <= crossword::grid_width; ++j)
      if (letter_cell(puzzle, i, j)) {
        const char c = capital(grid_letter(puzzle, i, j));
        if (seen != 0 && c != seen) return true;
        seen = c;
      }
  return false;
}

// The answer laid on its word: where the word starts, which way it runs, and
// how many boxes it has.
void check_answer(Context& context, const crossword::Puzzle& puzzle, int a, const std::string& word,
                  int record) {
  const int across_count = static_cast<int>(puzzle.across.size());
  const bool across = a <= across_count;
  const std::string& digits = across ? puzzle.across : puzzle.down;
  // Answers are numbered through the across words first and then the down words. With 3 across
  // words, answer 5 is the second down word, so its number is digits[1].
  const int index = across ? a : a - across_count;
  if (index > static_cast<int>(digits.size())) return;  // reported with the counts
  // One character holds a whole word number, which works only because the grid's numbers stop at
  // nine.
  const int m = digits[static_cast<std::size_t>(index - 1)] - '0';
  // The stored positions are halved to get the grid cell: a number_row of 6 means grid row 3.
  const int row = puzzle.number_row[static_cast<std::size_t>(m)] / 2;
  const int column = puzzle.number_col[static_cast<std::size_t>(m)] / 2;
  const std::string name =
      "the answer " + quoted(word) + " of " + std::to_string(m) + (across ? " across" : " down");
  // Counts from the word's first cell along its direction to the first blank cell or the edge, so
  // boxes is also the offset of the first cell past the word.
  int boxes = 0;
  while (letter_cell(puzzle, across ? row : row + boxes, across ? column + boxes : column)) ++boxes;
  const int letters = static_cast<int>(word.size());
  if (letters != boxes)
    context.warn(record,
                 name + " has " + std::to_string(letters) + " letters; its word in the " +
                     "grid has " + std::to_string(boxes) + " boxes" +
                     (letters > boxes ? ", so its last letters are written past the word" : ""));
  // The shorter of the two lengths bounds the loop, so a wrong length, already warned about,
  // cannot lead to a read outside the word or the grid. Only the first differing letter is
  // reported.
  for (int t = 0; spells_words(puzzle) && t < std::min(letters, boxes); ++t) {
    const char in_grid = grid_letter(puzzle, across ? row : row + t, across ? column + t : column);
    if (capital(in_grid) != capital(word[static_cast<std::size_t>(t)])) {
      context.warn(record, name + " disagrees with the grid: its letter " + std::to_string(t + 1) +
                               " is " + quoted(std::string(1, word[static_cast<std::size_t>(t)])) +
                               ", the grid has " + quoted(std::string(1, in_grid)));
      break;
    }
  }
  // Small letters are tested first, since their codes 97 to 122 lie inside the accepted range of
  // 65 to 122 and would pass the second test. Digits, blanks and hyphens fall below 65. One
  // warning per answer is enough, so the loop ends at the first bad character.
  for (const char c : word) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 'a' && code <= 'z') {
      context.warn(record, name +
                               " has small letters: the entry field turns what the learner "
                               "types into capitals, so it can never be typed right");
      break;
    }
    if (code < 65 || code > 122) {
      context.warn(record, name + " holds " + quoted(std::string(1, c)) +
                               ", which the entry field does not take: it can never be typed "
                               "right");
      break;
    }
  }
}

}  // namespace

void check_crossword_puzzle(Context& context) {
  crossword::Puzzle puzzle;
  if (!load(context, puzzle)) return;
  const int first = context.first();
  // Without the numbered cells there are no words to match answers to, so a fault here ends the
  // check.
  try {
    crossword::build_grid(puzzle);
  } catch (const frame::Fault&) {
    context.warn(first, "the grid has more than " + std::to_string(crossword::max_numbers) +
                            " numbered cells; the crossword numbers at most nine and stops "
                            "with a fault");
    return;
  }
  crossword::ClueList list;
  try {
    list = crossword::lay_out_clues(puzzle);
  } catch (const frame::Fault&) {
    context.warn(first + puzzle.grid_rows,
                 "the puzzle has more than " + std::to_string(crossword::max_answers) +
                     " answer lines; the crossword holds ten and stops with a fault");
    return;
  }
  const int words = static_cast<int>(puzzle.across.size() + puzzle.down.size());
  // As grid_rows is the distance from the first record to the separator, this sum gives back the
  // separator's record number.
  const int separator = first + puzzle.grid_rows;
  // A wrong count does not end the check: the answers that do have a word are still compared, and
  // check_answer passes over the surplus ones.
  if (list.answer_count != words)
    context.warn(separator, "the clues have " + std::to_string(list.answer_count) +
                                " answer lines (first character \"*\") for the grid's " +
                                std::to_string(words) +
                                " numbered words; the crossword stops "
                                "with a fault");
  if (list.last_row > crossword::last_clue_row)
    context.warn(context.last(), "the clue list reaches row " + std::to_string(list.last_row) +
                                     "; it must end by row 23, above the prompt rows");
  for (int a = 1; a <= list.answer_count; ++a) {
    // answer_record counts from 1 within the puzzle text: with first 10, position 7 is record 16
    // of the lesson.
    const int record = first + list.answer_record[static_cast<std::size_t>(a)] - 1;
    const std::string& word = list.answers[static_cast<std::size_t>(a)];
    if (word.empty()) {
      context.warn(record,
                   "an answer line with no word after its \"*\": the crossword stops "
                   "with a fault");
      continue;
    }
    check_answer(context, puzzle, a, word, record);
  }
}

}  // namespace authoring::layout

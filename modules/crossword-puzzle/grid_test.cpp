/*
 * Checks how grid rows become box-drawn lines with word numbers, and how clue records become a
 * placed list with its answers. Small grids written as strings are turned into a Puzzle by one
 * helper, which runs build_grid at once; another adds the separator and clue records that
 * lay_out_clues reads. Expected grids are compared as UTF-8 pictures, the number strings and
 * number places as plain values. No console or lesson text is involved, so the checks of
 * load_puzzle_text do not run here.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frame/fault.h"
#include "modules/crossword-puzzle/crossword.h"
#include "platform/cp437.h"

namespace crossword {
namespace {

// Records count from 1, so grid[0] becomes record 1; a fault from build_grid passes through to the
// caller.
Puzzle built(const std::vector<std::string>& grid) {
  Puzzle puzzle;
  puzzle.grid_rows = static_cast<int>(grid.size());
  for (std::size_t i = 0; i < grid.size(); ++i) {
    std::string row = grid[i];
    // The padding matters: a cell position past the end of a short row would read as NUL, which is
    // not a space and so would count as a letter.
    row.resize(grid_width, ' ');
    puzzle.records[i + 1] = row;
  }
  build_grid(puzzle);
  return puzzle;
}

// The grid as the screen shows it before the numbers are drawn: border line i
// on row 2i - 1, cell line i on row 2i, trailing blanks dropped, in UTF-8.
std::vector<std::string> screen_rows(const Puzzle& puzzle) {
  std::vector<std::string> rows;
  const auto add = [&](std::string line) {
    // For an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(platform::cp437_to_utf8(line));
  };
  for (int i = 1; i <= puzzle.grid_rows; ++i) {
    add(puzzle.border_lines[i]);
    add(puzzle.cell_lines[i]);
  }
  // The bottom edge has no cell line after it, so G grid rows give 2G + 1 screen rows.
  add(puzzle.border_lines[puzzle.grid_rows + 1]);
  return rows;
}

// One grid with its expected picture and numbering; across and down hold the digits of the numbers
// that begin a word that way, in numbering order.
struct GridCase {
  const char* name;
  std::vector<std::string> grid;
  std::vector<std::string> screen;
  std::string across;
  std::string down;
  std::vector<std::pair<int, int>> numbers;  // number_row, number_col of 1, 2, ...
};

TEST(BuildGrid, JunctionsNumbersAndNumberStrings) {
  const GridCase cases[] = {
      {"a single cell gets a number of neither kind",
       {"  X"},
       {"    ┌─┐", "    │ │", "    └─┘"},
       "",
       "",
       {{2, 6}}},
      {"a word across: inner junctions without a cell below take no number",
       {" XXX"},
       {"  ┌─┬─┬─┐", "  │ │ │ │", "  └─┴─┴─┘"},
       "1",
       "",
       {{2, 4}}},
      {"a word down",
       {"  X", "  X", "  X"},
       {"    ┌─┐", "    │ │", "    ├─┤", "    │ │", "    ├─┤", "    │ │", "    └─┘"},
       "",
       "1",
       {{2, 6}}},
      {"two words sharing their first cell: one number in both strings",
       {" XXX", " X", " X"},
       {"  ┌─┬─┬─┐", "  │ │ │ │", "  ├─┼─┴─┘", "  │ │", "  ├─┤", "  │ │", "  └─┘"},
       "1",
       "1",
       {{2, 4}}},
      {"a word down from the middle of a word across (tee down)",
       {" XXX", "  X", "  X"},
       {"  ┌─┬─┬─┐", "  │ │ │ │", "  └─┼─┼─┘", "    │ │", "    ├─┤", "    │ │", "    └─┘"},
       "1",
       "2",
       {{2, 4}, {2, 6}}},
      {"a word across from the middle of a word down (tee right)",
       {" X", " XXX", " X"},
       {"  ┌─┐", "  │ │", "  ├─┼─┬─┐", "  │ │ │ │", "  ├─┼─┴─┘", "  │ │", "  └─┘"},
       "2",
       "1",
       {{2, 4}, {4, 4}}},
      {"a word across from a four-armed junction",
       {" X", "  XX"},
       {"  ┌─┐", "  │ │", "  └─┼─┬─┐", "    │ │ │", "    └─┴─┘"},
       "2",
       "",
       {{2, 4}, {4, 6}}},
      {"any character but a space marks a letter cell, a NUL byte too",
       {std::string(" \0", 2)},
       {"  ┌─┐", "  │ │", "  └─┘"},
       "",
       "",
       {{2, 4}}},
      {"grid column 1 has no left corner and no number",
       {"X", "X"},
       {" ─┐", "│ │", " ─┤", "│ │", " ─┘"},
       "",
       "",
       {}},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Puzzle puzzle = built(c.grid);
    EXPECT_EQ(screen_rows(puzzle), c.screen);
    EXPECT_EQ(puzzle.across, c.across);
    EXPECT_EQ(puzzle.down, c.down);
    // A wrong count ends the test here, before the loop compares places by number.
    ASSERT_EQ(puzzle.number_count, static_cast<int>(c.numbers.size()));
    for (std::size_t k = 1; k <= c.numbers.size(); ++k) {
      EXPECT_EQ(puzzle.number_row[k], c.numbers[k - 1].first) << "number " << k;
      EXPECT_EQ(puzzle.number_col[k], c.numbers[k - 1].second) << "number " << k;
    }
  }
}

TEST(BuildGrid, LineLengths) {
  const Puzzle puzzle = built({" XXX", " X"});
  EXPECT_EQ(puzzle.cell_lines[0], std::string(46, ' '));
  EXPECT_EQ(puzzle.cell_lines[3], std::string(46, ' '));
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(puzzle.cell_lines[i].size(), 40u);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(puzzle.border_lines[i].size(), 60u);
}

// The bottom edge of a full-height grid is border line 12, whose tests look
// at the cell line below the last one: past the end of the cell lines.
TEST(BuildGrid, AFullHeightGridEndsOnItsBottomEdge) {
  std::vector<std::string> grid(max_grid_rows, "");
  for (std::string& row : grid) row = "  X";
  // The last row crosses the foot of the down word, so its first cell, in column 2, takes number
  // 2.
  grid.back() = " XXX";
  const Puzzle puzzle = built(grid);
  EXPECT_EQ(puzzle.down, "1");
  EXPECT_EQ(puzzle.across, "2");
  const std::vector<std::string> rows = screen_rows(puzzle);
  ASSERT_EQ(rows.size(), 2u * max_grid_rows + 1);
  // Third from the end is the top border of the last grid row: after it come only its cell line
  // and the bottom edge.
  EXPECT_EQ(rows[rows.size() - 3], "  ┌─┼─┼─┐");
  EXPECT_EQ(rows.back(), "  └─┴─┴─┘");
  EXPECT_EQ(puzzle.cell_lines[max_grid_rows + 1], std::string(46, ' '));

  // The height is checked before any line is written, so the records can stay unset.
  Puzzle too_tall;
  too_tall.grid_rows = max_grid_rows + 1;
  EXPECT_THROW(build_grid(too_tall), frame::Fault);
}

// Numbers go into the across and down strings as one digit each, so nine is the limit.
TEST(BuildGrid, NineNumberedCellsFitATenthIsAFault) {
  const Puzzle nine = built({" X X X X X X X X X"});
  EXPECT_EQ(nine.number_count, 9);
  // The ninth letter is in grid column 18; its left corner is at position 35 and its number one
  // further right.
  EXPECT_EQ(nine.number_col[9], 36);
  try {
    // Row 1 uses numbers 1 to 5 and row 3 goes on from 6, so its fifth letter, in column 10, would
    // be the tenth.
    built({" X X X X X", "", " X X X X X"});
    FAIL() << "no fault";
  } catch (const frame::Fault& fault) {
    EXPECT_NE(std::string(fault.what()).find("grid row 3, column 10 would be word number 10"),
              std::string::npos)
        << fault.what();
  }
}

// Lays out records as load_puzzle_text leaves them: grid rows, the ">" separator, then clues. With
// 3 grid rows the separator is record 4 and the first clue record 5.
Puzzle with_clues(const std::vector<std::string>& grid, const std::vector<std::string>& clues) {
  Puzzle puzzle = built(grid);
  puzzle.first_record = 1;
  int r = puzzle.grid_rows + 1;
  puzzle.records[static_cast<std::size_t>(r)] = ">";
  for (const std::string& clue : clues) puzzle.records[static_cast<std::size_t>(++r)] = clue;
  puzzle.record_count = r;
  return puzzle;
}

// Answers are expected with across words first and cut at the first blank, so "*CAT the pet" gives
// CAT; fill_word relies on that order to tell the directions apart.
TEST(LayOutClues, DownHeadingNeedsTwoAnswersBeforeIt) {
  // 1 across and 1 down share their cell: the down clue follows one answer
  // line only, so no heading is printed.
  const ClueList shared = lay_out_clues(with_clues(
      {" XXX", " X", " X"}, {"Across one", "*CAT the pet", "Down one", "second line", "*COW"}));
  std::vector<std::string> texts;
  for (const Placed& p : shared.texts) texts.push_back(p.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"ACROSS", "1", "Across one", "1", "Down one",
                                             "second line"}));
  EXPECT_EQ(shared.last_row, 5);
  ASSERT_EQ(shared.answer_count, 2);
  EXPECT_EQ(shared.answers[1], "CAT");
  EXPECT_EQ(shared.answers[2], "COW");

  // Two across words, then the down word: "DOWN" on a row of its own.
  const ClueList two = lay_out_clues(
      with_clues({" XXX", " X", " XXX"}, {"First", "*COW", "Second", "*TEN", "Third", "*CAT"}));
  ASSERT_EQ(two.texts.size(), 8u);
  EXPECT_EQ(two.texts[5].text, "DOWN");
  EXPECT_EQ(two.texts[5].row, 5);
  EXPECT_EQ(two.texts[5].column, 42);
  EXPECT_EQ(two.texts[6].row, 6);
  EXPECT_EQ(two.texts[6].column, 46);
  EXPECT_EQ(two.texts[7].row, 6);
  EXPECT_EQ(two.texts[7].column, 47);
}

}  // namespace
}  // namespace crossword

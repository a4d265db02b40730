/*
 * Checks the drawing against an independent model of the screen: one function gives the expected
 * characters of a row, another the expected attribute of a cell, and a shared check compares both
 * with the test console. The tests draw with each highlight, redraw, run the ripple and draw a
 * single box, each on a fresh console. The wording is repeated here, so a change to the texts or
 * layout of the diagram has to be made in both places.
 */
#include "phase_diagram.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/test_console.h"

namespace call_phase {
namespace {

using frame::testing::TestConsole;

std::string rep(int n, char c) {
  return std::string(static_cast<std::size_t>(n), c);
}

// Columns 1 to 30 of the rows 2 to 22 of the diagram, whatever the scheme.
std::string expected_row(int row) {
  static const char* const texts[4][3] = {
      {"        PHASE ONE         ", "   Establishing Rapport   ", "    with Your Customer    "},
      {"        PHASE TWO         ", "   Determining Customer   ", "  Objectives & Situation  "},
      {"        PHASE THREE       ", "      Recommending a      ", "      Customer Action     "},
      {"         PHASE FOUR       ", "     Obtaining Customer   ", "         Commitment       "}};
  if (row == 2) return rep(9, ' ') + "CALL PHASES" + rep(10, ' ');
  // Boxes repeat every five rows from row 3: row 10 gives box 1 and part 2, the second text line
  // of phase two. Parts 0 and 4 are the top edge and the shadow row.
  const int box = (row - 3) / 5;
  const int part = (row - 3) % 5;
  if (part == 0) return "  " + rep(26, '\xDC') + "  ";
  // Three blanks and 11 blocks fill columns 1 to 14, which puts the arrow at column 15; 14 more
  // blocks reach column 29.
  if (part == 4) return "   " + rep(11, '\xDF') + "\x19" + rep(14, '\xDF') + " ";
  return "  " + std::string(texts[box][part - 1]) + "\xDB ";
}

// The attribute byte of a cell of the diagram with box `highlight` lit.
int expected_attribute(int row, int column, int highlight) {
  if (row == 2) return column >= 10 && column <= 20 ? 0x0E : 0x07;
  // Counted from 1 here, unlike in expected_row, so that it compares directly with highlight; 0
  // matches no box.
  const int box = (row - 3) / 5 + 1;
  const int part = (row - 3) % 5;
  const int background = box == highlight ? 3 : 2;
  const int lines = box == highlight ? 15 : 0;
  // The top edge has the box colour as foreground on black, so its attribute is the bare colour
  // number, 2 or 3.
  if (part == 0) return column >= 3 && column <= 28 ? background : 0x07;
  if (part == 4) {
    if (column == 15) return background << 4 | 14;
    return column >= 4 && column <= 29 ? 0x0E : 0x07;
  }
  if (column == 29) return 0x0E;
  if (column < 3 || column > 28) return 0x07;
  // Background in the high four bits, foreground in the low four: a highlighted body line is 3 <<
  // 4 | 15, or 0x3F, and its heading 0x3E.
  return background << 4 | (part == 1 ? 14 : lines);
}

void expect_diagram(TestConsole& t, int highlight) {
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE("row " + std::to_string(row) + ", highlight " + std::to_string(highlight));
    if (row >= 2 && row <= 22)
      EXPECT_EQ(t.row(row).substr(0, 30), expected_row(row));
    else
      EXPECT_EQ(t.row(row).substr(0, 30), rep(30, ' '));
    EXPECT_EQ(t.row(row).substr(30), rep(50, ' '));  // columns 31 to 80 untouched
    for (int column = 1; column <= 30; ++column) {
      // The row test must come first: expected_attribute would take row 23 for the top edge of a
      // fifth box.
      const int wanted = row >= 2 && row <= 22 ? expected_attribute(row, column, highlight) : 0x07;
      EXPECT_EQ(t.attribute(row, column), wanted) << "column " << column;
    }
  }
}

TEST(PhaseDiagram, EachHighlightDrawsExactlyItsBoxInTheHighlightScheme) {
  for (int highlight = 0; highlight <= 4; ++highlight) {
    TestConsole t;
    draw_phase_diagram(t.console(), highlight);
    expect_diagram(t, highlight);
    // The colour of the last output stays: the arrow of box 4.
    EXPECT_EQ(t.machine().foreground, 14);
    // Box 4 is drawn last, so its scheme decides the background left behind, whichever other box
    // was lit.
    EXPECT_EQ(t.machine().background, highlight == 4 ? 3 : 2);
    EXPECT_EQ(t.console().cursor_row(), 22);
    // The last arrow is printed at row 18 + 4, column 15, which leaves the cursor one column
    // further on.
    EXPECT_EQ(t.console().cursor_column(), 16);
  }
}

TEST(PhaseDiagram, RedrawingLeavesNoTraceOfAnEarlierHighlight) {
  TestConsole t;
  draw_phase_diagram(t.console(), 3);
  draw_phase_diagram(t.console(), 0);
  expect_diagram(t, 0);
}

TEST(PhaseDiagram, RippleEndsWithThePlainDiagram) {
  TestConsole t;
  phase_ripple(t.console());
  expect_diagram(t, 0);
  EXPECT_EQ(t.machine().foreground, 14);
  EXPECT_EQ(t.machine().background, 2);
}

TEST(PhaseDiagram, OneBoxAloneLeavesTheOthersAlone) {
  TestConsole t;
  draw_phase_box(t.console(), 2, true);
  EXPECT_EQ(t.row(2), rep(80, ' '));  // the title comes with box 1 only
  EXPECT_EQ(t.row(8).substr(0, 30), expected_row(8));
  // Row 10 is the first body line of box 2 (8 + 2) and column 3 its left edge.
  EXPECT_EQ(t.attribute(10, 3), 0x3F);
  EXPECT_EQ(t.row(3), rep(80, ' '));
  // Rows 8 to 12 belong to box 2, so row 13, directly below its shadow, must stay blank.
  EXPECT_EQ(t.row(13), rep(80, ' '));
}

}  // namespace
}  // namespace call_phase

// The pieces without a screen: balloon placement, the reading of a record
// into a unit line, title centring and the folding of a saved answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/picture-response/balloon.h"
#include "modules/picture-response/saved_answer.h"
#include "modules/picture-response/text_unit.h"

namespace picture_response {
namespace {

struct BalloonCase {
  int lines;
  int longest;
  Speaker speaker;
  int bottom;
  BalloonBox expected;
};

TEST(BalloonGeometry, BoxMiddleAndTextPlace) {
  const std::vector<BalloonCase> cases = {
      // Three characters on the left: shifted by 68 to 108..140, then widened.
      {1, 3, Speaker::left, 70, {98, 150, 54, 70, 124, 8, 14}},
      // Five lines of 28 on the right: no shift, no widening.
      {5, 28, Speaker::right, 70, {28, 260, 22, 70, 144, 4, 5}},
      // The response balloon, in the usual layouts and with the low bottom.
      {5, 28, Speaker::left, 70, {40, 272, 22, 70, 156, 4, 7}},
      {5, 28, Speaker::left, 51, {40, 272, 3, 51, 156, 2, 7}},
      // A short right balloon moves left toward the middle.
      {2, 10, Speaker::right, 70, {132, 220, 46, 70, 176, 7, 18}},
      // Exactly 20 characters: no shift.
      {1, 20, Speaker::left, 70, {40, 208, 54, 70, 124, 8, 7}},
      // An empty line: shifted by 80, then widened to 60 pixels.
      {1, 0, Speaker::left, 70, {110, 138, 54, 70, 124, 8, 15}},
  };
  for (const BalloonCase& c : cases) {
    const BalloonBox box = place_balloon(c.lines, c.longest, c.speaker, c.bottom);
    SCOPED_TRACE(testing::Message() << c.lines << " lines of " << c.longest
                                    << (c.speaker == Speaker::left ? " left" : " right"));
    EXPECT_EQ(box.x1, c.expected.x1);
    EXPECT_EQ(box.x2, c.expected.x2);
    EXPECT_EQ(box.y1, c.expected.y1);
    EXPECT_EQ(box.y2, c.expected.y2);
    EXPECT_EQ(box.middle, c.expected.middle);
    EXPECT_EQ(box.text_row, c.expected.text_row);
    EXPECT_EQ(box.text_column, c.expected.text_column);
  }
}

TEST(BalloonGeometry, TextCellOfANegativeCoordinateRoundsDown) {
  EXPECT_EQ(text_cell_inside(0), 2);
  EXPECT_EQ(text_cell_inside(7), 2);
  EXPECT_EQ(text_cell_inside(8), 3);
  EXPECT_EQ(text_cell_inside(-2), 1);
  EXPECT_EQ(text_cell_inside(-10), 0);
}

TEST(SavedAnswerFolding, LinesOfAtMostThirty) {
  const struct {
    std::string answer;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {std::string(30, 'a'), {std::string(30, 'a')}},
      {std::string(65, 'x'), {std::string(30, 'x'), std::string(30, 'x'), "xxxxx"}},
      // The break comes after the last blank within 30; the blank stays.
      {"I would ask about the budget and the timing. ",
       {"I would ask about the budget ", "and the timing. "}},
      // A blank at position 30 itself ends the line.
      {std::string(29, 'a') + " bc", {std::string(29, 'a') + " ", "bc"}},
      // A blank only at position 31: cut hard, the rest keeps its blank.
      {std::string(30, 'a') + " bc", {std::string(30, 'a'), " bc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(fold_saved_answer(c.answer), c.lines);
  }
}

TEST(TextUnits, MarkerAndTrimmedLine) {
  const struct {
    std::string record;
    UnitEnd end;
    std::string text;
  } cases[] = {
      {"   some words   ", UnitEnd::none, "some words"},
      {">Hello", UnitEnd::balloon, "Hello"},
      {"<  Plain  ", UnitEnd::plain_text, "Plain"},
      {"TTitle", UnitEnd::title, "Title"},
      {"BBottom", UnitEnd::bottom_lines, "Bottom"},
      {"IRequest", UnitEnd::request, "Request"},
      {"ilower case is no marker", UnitEnd::none, "lower case is no marker"},
      {">", UnitEnd::balloon, ""},
  };
  for (const auto& c : cases) {
    const RecordLine line = read_record_line(c.record);
    EXPECT_EQ(line.end, c.end) << c.record;
    EXPECT_EQ(line.text, c.text) << c.record;
  }
}

TEST(TextUnits, TitleCentringAndTheProcessRule) {
  EXPECT_EQ(centre_title_line("Welcome"), std::string(16, ' ') + "Welcome");
  EXPECT_EQ(centre_title_line(""), std::string(19, ' '));
  // A line of 39 characters gets no blank; a longer one is cut to 39.
  EXPECT_EQ(centre_title_line(std::string(39, 'a')), std::string(39, 'a'));
  EXPECT_EQ(centre_title_line(std::string(39, 'b') + "c"), std::string(39, 'b'));
  EXPECT_EQ(adjust_second_title_line("      The process"), "The process");
  EXPECT_EQ(adjust_second_title_line("      The Process"), "      The Process");
  EXPECT_EQ(adjust_second_title_line("processes"), "ses");
}

}  // namespace
}  // namespace picture_response

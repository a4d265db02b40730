/*
 * Checks the text layout on strings alone, with no console or session. The centring and folding
 * tests run tables of cases through one loop, with SCOPED_TRACE naming the failing case. The
 * others compare against literal text, so a change to a width or margin in the layout code shows
 * up here.
 */
#include "layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace report {
namespace {

struct CentreCase {
  std::string text;
  std::size_t before;  // blanks in front of the text
};

TEST(CoverLayout, CentresTextInTheFortyFiveCharacterField) {
  const std::string forty_four(44, 'x');
  const std::vector<CentreCase> cases = {
      {"Pat Lee-Kim", 16},   // odd length: one column left of the middle
      {"Pat Lee-Ki", 17},    // even length: the half rounds up
      {"ABCDEFGHIJKL", 16},  // 12 characters: 16 before, 17 after
      {"", 45},              // an empty text leaves the field blank
      {forty_four, 0},       // starts at the first position, one blank after
      {std::string(45, 'y'), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string field = centred(c.text);
    // An assertion that ends the test, because substr below throws if the field is shorter than
    // the start it is given.
    ASSERT_EQ(field.size(), 45u);
    EXPECT_EQ(field.substr(0, c.before), std::string(c.before, ' '));
    // For the empty text the comparison above has already covered all 45 blanks.
    if (!c.text.empty()) {
      EXPECT_EQ(field.substr(c.before, c.text.size()), c.text);
    }
  }
}

TEST(CoverLayout, DropsWhatFallsPastTheField) {
  // With 50 characters the start is raised to position 1, so the first 45 fill the field and
  // "bcdef" is lost.
  const std::string long_text = std::string(45, 'a') + "bcdef";
  EXPECT_EQ(centred(long_text), std::string(45, 'a'));
}

TEST(CoverLayout, FramesTheTitleNameAndLine) {
  const auto lines = cover_lines("Pat Lee", "Acme");
  // The indexes below run up to 11 and rely on this count.
  ASSERT_EQ(lines.size(), 12u);
  const std::string stars = "* * * * * * * * * * * * * * * * * * * * * * * *";
  EXPECT_EQ(lines[0], std::string(16, ' ') + stars);
  EXPECT_EQ(lines[11], lines[0]);
  EXPECT_EQ(lines[3], std::string(16, ' ') + "*      CONDUCTING THE SALES CALL REPORT       *");
  // Seven characters start at floor(19 + 0.5) = 19, which leaves 18 blanks before and 45 - 18 - 7
  // = 20 after.
  EXPECT_EQ(lines[6], std::string(16, ' ') + "*" + std::string(18, ' ') + "Pat Lee" +
                          std::string(20, ' ') + "*");
  EXPECT_EQ(lines[8], std::string(16, ' ') + "*" + std::string(20, ' ') + "Acme" +
                          std::string(21, ' ') + "*");
  for (const int blank : {1, 2, 4, 5, 7, 9, 10})
    EXPECT_EQ(lines[static_cast<std::size_t>(blank)],
              std::string(16, ' ') + "*" + std::string(45, ' ') + "*");
}

TEST(ReportLayout, StarLinesSeparatorAndPrefixes) {
  // 24 asterisks and the 23 blanks between them.
  EXPECT_EQ(star_line(24).size(), 47u);
  EXPECT_EQ(star_line(32), "* * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * *");
  EXPECT_EQ(section_separator(), "   " + std::string(60, '-'));
  EXPECT_EQ(item_prefix(1), " 1.  ");
  // The number is not padded, so a two-digit item moves its text one column right.
  EXPECT_EQ(item_prefix(10), " 10.  ");
  EXPECT_EQ(plain_prefix(), "     ");
  EXPECT_EQ(trim_end("abc   "), "abc");
  EXPECT_EQ(trim_end("   "), "");
  EXPECT_EQ(cut_line(std::string(80, 'z')), std::string(75, 'z'));
}

struct AnswerCase {
  const char* name;
  std::string answer;
  std::vector<std::string> lines;  // after "You responded:", without the indent
};

TEST(AnswerBlock, FoldsAtTheLastBlankAtOrBeforePositionFifty) {
  const std::string fifty = std::string(45, 'a') + " bcde";       // 50 characters
  const std::string crossing = std::string(47, 'a') + " bcdefg";  // "bcdefg" crosses 50
  const std::string blank_at_50 = std::string(49, 'a') + " b";    // 51 characters
  const std::string no_blank = std::string(60, 'n');
  // 112 characters: the first fold keeps 31, and the remaining 81 fold after their 41st, leaving
  // 40.
  const std::string two_folds =
      std::string(30, 'a') + " " + std::string(40, 'b') + " " + std::string(40, 'c');
  const std::vector<AnswerCase> cases = {
      {"empty", "", {""}},
      {"exactly fifty", fifty, {fifty}},
      {"word crossing fifty moves whole", crossing, {std::string(47, 'a') + " ", "bcdefg"}},
      {"blank at fifty stays on the first line", blank_at_50, {std::string(49, 'a') + " ", "b"}},
      {"no blank: cut after fifty", no_blank, {std::string(50, 'n'), std::string(10, 'n')}},
      {"no blank, long: cut every fifty",
       std::string(120, 'n'),
       {std::string(50, 'n'), std::string(50, 'n'), std::string(20, 'n')}},
      {"two folds",
       two_folds,
       {std::string(30, 'a') + " ", std::string(40, 'b') + " ", std::string(40, 'c')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected{"     You responded:"};
    // The indent is added here, so the widths in the cases can be read directly against the limit
    // of 50.
    for (const auto& line : c.lines) expected.push_back("     " + line);
    EXPECT_EQ(answer_lines(c.answer), expected);
  }
}

}  // namespace
}  // namespace report

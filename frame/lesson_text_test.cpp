#include "frame/lesson_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/block.h"

namespace frame {
namespace {

// Runs wrap_lines on the given lines and returns lines 1 to line_count.
std::vector<std::string> wrapped(Block& block, const std::vector<std::string>& in, int indent,
                                 int width, int capacity = 20) {
  LineList lines(block, capacity);
  for (std::size_t i = 0; i < in.size(); ++i) lines[static_cast<int>(i) + 1] = in[i];
  lines.set_count(static_cast<int>(in.size()));
  wrap_lines(lines, indent, width);
  std::vector<std::string> out;
  for (int i = 1; i <= lines.count(); ++i) out.push_back(lines[i]);
  return out;
}

TEST(Placeholders, AreFilledFromSubst) {
  Block block;
  block.set(cells::subst[3], "Mr. Smith");
  block.set(cells::subst[0], "ZERO");
  block.set(cells::subst[5], "x&3");  // substituted again: "&" after its first character
  const std::pair<const char*, const char*> cases[] = {
      {"Call &3 today", "Call Mr. Smith today"},
      {"a &b c", "a &b c"},  // "&" and a letter is left alone
      {"ends with &", "ends with ZERO"},
      {"&1&3", "&3"},  // subst(1) empty: the search resumes after it
      {"see &5", "see xMr. Smith"},
      {"&6&5", "&5"},  // subst(6) empty
      {"&&3", "&Mr. Smith"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(fill_placeholders(block, in), out) << in;
}

TEST(WrapLines, IndentZeroLeavesTheLinesAlone) {
  Block block;
  block.set(cells::subst[3], "X");
  const std::vector<std::string> in{"&3 and a line far longer than ten          "};
  EXPECT_EQ(wrapped(block, in, 0, 10), in);
}

TEST(WrapLines, FoldsAParagraphToThePaneWidth) {
  Block block;
  const std::vector<std::string> in{"The customer wants a quick answer about  ",
                                    "the price of the offer.                  "};
  EXPECT_EQ(wrapped(block, in, 1, 20),
            (std::vector<std::string>{"The customer wants", " a quick answer",
                                      " about the price of", " the offer."}));
}

TEST(WrapLines, ExactWidthTrimmingAndHardCuts) {
  Block block;
  // Exactly width characters after trimming: not folded; a trailing colour
  // code is trimmed like a blank.
  EXPECT_EQ(wrapped(block, {"abcde fghij   \xE5"}, 1, 11),
            (std::vector<std::string>{"abcde fghij"}));
  // No blank in positions indent+1..width: cut hard, the rest gets one space.
  EXPECT_EQ(wrapped(block, {"abcdefghijklmno"}, 1, 10),
            (std::vector<std::string>{"abcdefghij", " klmno"}));
  // The word that ends at the width moves on when a blank lies before it.
  EXPECT_EQ(wrapped(block, {"abc defghij"}, 1, 10), (std::vector<std::string>{"abc", " defghij"}));
}

TEST(WrapLines, ThreeWaysToPlaceTheRest) {
  Block block;
  // Next line has text at the indent: the rest joins it with a blank, and the
  // joined line folds in its turn.
  EXPECT_EQ(wrapped(block, {"one two three", "  four"}, 3, 9),
            (std::vector<std::string>{"one two", "   three", "   four"}));
  EXPECT_EQ(wrapped(block, {"one two three", "xxfour"}, 3, 9),
            (std::vector<std::string>{"one two", "xx three", "   four"}));
  // A blank at the indent and text after it: the rest goes in front of that text.
  EXPECT_EQ(wrapped(block, {"one two three", "x four"}, 2, 9),
            (std::vector<std::string>{"one two", "x three", "  four"}));
  // Next line starts a new indented paragraph (blanks at indent and indent+1):
  // the rest gets a line of its own.
  EXPECT_EQ(wrapped(block, {"one two three", "x   new"}, 2, 9),
            (std::vector<std::string>{"one two", "  three", "x   new"}));
}

TEST(WrapLines, GrowingPastTheListIsAFault) {
  Block block;
  EXPECT_THROW(wrapped(block, {"aaaa bbbb cccc dddd"}, 1, 5, 2), Fault);
}

}  // namespace
}  // namespace frame

// The text player: speech balloons with their tails and tunes, plain texts,
// titles, bottom lines, and when the continue prompt waits.
#include <gtest/gtest.h>

#include "modules/picture-response/stage_fixture.h"

namespace picture_response::testing {
namespace {

TEST(PictureResponsePlayer, ALeftBalloonOfThreeCharacters) {
  Stage stage({">abc"}, {});
  const auto run = stage.run();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(event_texts(run.trace, "tune"), std::vector<std::string>{"l4n5"});
  // The box (98,54)-(150,70), its text one cell inside it.
  EXPECT_EQ(stage.pixel(98, 54), 1);
  EXPECT_EQ(stage.pixel(150, 70), 1);
  EXPECT_EQ(stage.pixel(97, 54), 0);
  EXPECT_EQ(stage.pixel(99, 55), 0);
  EXPECT_EQ(stage.text(8, 14, 3), "abc");
  EXPECT_EQ(stage.text_colour(8, 14), 3);
  // The tail from 20 either side of the middle 124 to the left speaker's tip
  // (80,125), open at the top: the bottom edge from 104 to 144 is cleared.
  EXPECT_EQ(stage.pixel(80, 125), 1);
  EXPECT_EQ(stage.pixel(143, 71), 1);
  EXPECT_EQ(stage.pixel(104, 71), 1);
  for (const int x : {104, 124, 144}) EXPECT_EQ(stage.pixel(x, 70), 0) << x;
  EXPECT_EQ(stage.pixel(103, 70), 1);
  EXPECT_EQ(stage.pixel(145, 70), 1);
}

TEST(PictureResponsePlayer, SpeakersFollowTheDigitsOfTheFourthArgument) {
  const struct {
    std::string digits;
    std::vector<std::string> tunes;
  } cases[] = {
      {"01", {"l4n5", "l4n15"}},
      {"9x", {"l4n15", "l4n5"}},
      {"", {"l4n5", "l4n5"}},  // shorter than the balloons: the left speaker
      {"1", {"l4n15", "l4n5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("module_arg 4 \"" + c.digits + "\"");
    Stage stage({">first", ">second"}, {"module_arg[4]=" + c.digits});
    const auto run = stage.run("<Space>");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(event_texts(run.trace, "tune"), c.tunes);
  }
}

TEST(PictureResponsePlayer, ARightBalloonReplacesTheLeftOne) {
  const std::string line(28, 'w');
  Stage stage({">abc", " " + line, " " + line, " " + line, " " + line, ">" + line},
              {"module_arg[4]=01"});
  const auto run = stage.run("<Space>");
  ASSERT_EQ(run.status, 0) << run.err;
  // Box (28,22)-(260,70), text from row 4, column 5; the tail to (210,125).
  EXPECT_EQ(stage.pixel(28, 22), 1);
  EXPECT_EQ(stage.pixel(260, 70), 1);
  for (int row = 4; row <= 8; ++row) EXPECT_EQ(stage.text(row, 5, 28), line) << row;
  EXPECT_EQ(stage.pixel(210, 125), 1);
  // The first balloon and its tail are gone.
  EXPECT_EQ(stage.pixel(80, 125), 0);
  EXPECT_EQ(stage.pixel(104, 71), 0);
}

TEST(PictureResponsePlayer, TheLastUnitWaitsForTheControllerNotForAPrompt) {
  Stage stage({">first", "<between", ">last"}, {});
  // Without keys the run stops at the first prompt.
  auto run = stage.run();
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(stage.text(25, 29, 11), "Press SPACE");
  // Other keys do not end a prompt; the last balloon has none.
  run = stage.run("x<Enter><Space>z<Space>");
  ASSERT_EQ(run.status, 0) << run.err;
  int prompts = 0;
  for (const auto& print : testsupport::events(run.trace, "print"))
    if (print["text"] == "Press SPACE") {
      EXPECT_EQ(print["row"], 25);
      EXPECT_EQ(print["col"], 29);
      ++prompts;
    }
  EXPECT_EQ(prompts, 2);
  EXPECT_EQ(testsupport::events(run.trace, "key").size(), 5u);
  // The prompt is removed after its key.
  EXPECT_EQ(stage.text(25, 29, 11), std::string(11, ' '));
}

TEST(PictureResponsePlayer, ThePromptEndsOnTheFirstCharacterThatIsABlank) {
  // Alt+D (<0,32>) arrives as NUL and then the blank of its scan code.
  const struct {
    std::string key;
    bool ends;
  } cases[] = {
      {"<Space>", true}, {"<0,32>", true}, {"<Right>", false}, {"<F1>", false}, {"<Enter>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Stage stage({">first", ">last"}, {});
    const auto run = stage.run(c.key);
    EXPECT_EQ(run.status, c.ends ? 0 : 3) << run.err;
    const std::string screen = testsupport::screen_text(stage.shown());
    EXPECT_EQ(screen.find("last") != std::string::npos, c.ends);
    EXPECT_EQ(screen.find("first") != std::string::npos, !c.ends);
  }
}

TEST(PictureResponsePlayer, PlainTextInColourOne) {
  Stage stage({" Listen to", "<the customer", ">Hi"}, {});
  auto run = stage.run();
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(stage.text(3, 6, 9), "Listen to");
  EXPECT_EQ(stage.text(4, 6, 12), "the customer");
  EXPECT_EQ(stage.text_colour(3, 6), 1);
  EXPECT_EQ(stage.text_colour(4, 17), 1);
  EXPECT_TRUE(event_texts(run.trace, "tune").empty());
  run = stage.run("<Space>");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(stage.text(8, 14, 2), "Hi");
  EXPECT_EQ(stage.text_colour(8, 14), 3);
}

TEST(PictureResponsePlayer, TitlesAreCentredAndKeptByLaterBalloons) {
  Stage stage({" Welcome", " Our process", "Tnot shown", ">Hi"}, {});
  const auto run = stage.run();
  ASSERT_EQ(run.status, 0) << run.err;
  // 19 - 7/2 blanks before "Welcome" from column 2; the second line mentions
  // a process and moves six columns left of its centred place.
  EXPECT_EQ(stage.text(1, 18, 7), "Welcome");
  EXPECT_EQ(stage.text(1, 17, 1), " ");
  EXPECT_EQ(stage.text(2, 10, 11), "Our process");
  EXPECT_EQ(stage.text(2, 9, 1), " ");
  EXPECT_EQ(stage.text_colour(1, 18), 1);
  EXPECT_EQ(testsupport::screen_text(stage.shown()).find("not shown"), std::string::npos);
  // The title unit waits for nothing; the balloon's erase starts below it.
  EXPECT_TRUE(testsupport::events(run.trace, "key").empty());
  EXPECT_EQ(stage.text(8, 14, 2), "Hi");
  EXPECT_EQ(stage.cell("block_lines[2]"), "        Our process");
}

TEST(PictureResponsePlayer, BottomLinesShowTwoLinesAndClearTheFoot) {
  Stage stage({" one", " two", "Bthree", ">Hi"}, {"module_arg[2]=tall"});
  stage.picture("tall", picture_file(4, 110, 2));
  const auto run = stage.run();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(stage.text(23, 2, 3), "one");
  EXPECT_EQ(stage.text(24, 2, 3), "two");
  EXPECT_EQ(testsupport::screen_text(stage.shown()).find("three"), std::string::npos);
  EXPECT_EQ(stage.pixel(10, 168), 2);
  EXPECT_EQ(stage.pixel(10, 169), 0);
  EXPECT_TRUE(testsupport::events(run.trace, "key").empty());
}

TEST(PictureResponsePlayer, LinesAfterTheLastMarkerOpenTheNextPass) {
  // Variant 1 plays the text once: the trailing line is left in block_lines.
  Stage stage({">Hi", " trailing"}, {});
  const auto run = stage.run("<Space>");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(stage.cell("block_lines[1]"), "trailing");
}

TEST(PictureResponsePlayer, AUnitOfMoreThanFiftyLinesFaults) {
  std::vector<std::string> records(50, " line");
  records.push_back(">end");
  Stage stage(records, {});
  const auto run = stage.run();
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.err.find("at most 50"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("record 51"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace picture_response::testing

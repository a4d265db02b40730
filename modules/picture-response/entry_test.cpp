// The learner's response: the request, the writing balloon, the reduced line
// editor, F1 and the replay of the text, and the saved answer shown back.
#include <gtest/gtest.h>

#include "modules/picture-response/stage_fixture.h"

namespace picture_response::testing {
namespace {

const std::string empty_writing_line = " " + std::string(26, '_');

TEST(PictureResponseEntry, TheRequestLeadsToAnEmptyBalloonWithTheHint) {
  Stage stage({" What would", "Iyou say?"}, {});
  auto run = stage.run();
  EXPECT_EQ(run.status, 3);  // the request waits for Space even as the last unit
  EXPECT_EQ(stage.text(3, 6, 10), "What would");
  EXPECT_EQ(stage.text(4, 6, 8), "you say?");
  EXPECT_EQ(stage.text(25, 29, 11), "Press SPACE");
  run = stage.run("<Space>");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(event_texts(run.trace, "tune"), std::vector<std::string>{"l4n5"});
  EXPECT_EQ(stage.pixel(40, 22), 1);
  EXPECT_EQ(stage.pixel(272, 70), 1);
  for (int row = 4; row <= 8; ++row) EXPECT_EQ(stage.text(row, 7, 27), empty_writing_line) << row;
  EXPECT_EQ(stage.text(24, 3, 30), "Press the F1 key to review the");
  EXPECT_EQ(stage.text(25, 3, 21), "customer's statement.");
  EXPECT_EQ(stage.shown()["screen"]["cursor"]["row"], 4);
  EXPECT_EQ(stage.shown()["screen"]["cursor"]["col"], 8);
}

TEST(PictureResponseEntry, ACompleteEntryFillsTheAnswerLines) {
  Stage stage({" What would", "Iyou say?"}, {"answer_line[4]=old", "answer_line[6]=kept"});
  // An empty first line is refused with a beep; an empty later line ends it.
  const auto run = stage.run("<Space><Enter>Hi there<Enter>  second<Enter><Enter>");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testsupport::events(run.trace, "beep").size(), 1u);
  EXPECT_EQ(stage.cell("answer_line[1]"), "Hi there");
  EXPECT_EQ(stage.cell("answer_line[2]"), "  second");
  for (const char* empty : {"answer_line[3]", "answer_line[4]", "answer_line[5]"})
    EXPECT_EQ(stage.cell(empty), "") << empty;
  EXPECT_EQ(stage.cell("answer_line[6]"), "kept");
  EXPECT_EQ(stage.cell("key_code"), "13");
  // The underscores and the hint are gone; the balloon stays.
  EXPECT_EQ(stage.text(4, 8, 26), "Hi there" + std::string(18, ' '));
  EXPECT_EQ(stage.text(5, 8, 26), "  second" + std::string(18, ' '));
  EXPECT_EQ(testsupport::screen_text(stage.shown()).find('_'), std::string::npos);
  EXPECT_EQ(stage.text(24, 3, 30), std::string(30, ' '));
  EXPECT_EQ(stage.text(25, 3, 21), std::string(21, ' '));
  EXPECT_EQ(stage.pixel(40, 22), 1);
}

TEST(PictureResponseEntry, TheReducedEditorWritesOverTheField) {
  const struct {
    std::string keys;
    std::string line;
    std::size_t beeps;
  } cases[] = {
      {std::string(30, 'x'), std::string(25, 'x'), 0},  // the 26th position takes nothing
      {"_ab~\\\"|<lt>", "ab~\\\"|<", 0},                // no underscore
      {"abc<BS><BS>z", "az", 0},
      {"<BS><BS>ab", "ab", 0},
      {"ab<Left><Right><Home><Del><Ins><F2>c", "abc", 0},  // no movement keys
      {"a<130><27><10><9>b", "ab", 0},
      {"   <Enter>x", "x", 1},  // blanks only count as empty
      {"  lead", "  lead", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Stage stage({"IGo"}, {});
    const auto run = stage.run("<Space>" + c.keys + "<Enter><Enter>");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(stage.cell("answer_line[1]"), c.line);
    EXPECT_EQ(testsupport::events(run.trace, "beep").size(), c.beeps);
  }
}

TEST(PictureResponseEntry, EveryKeyLeavesItsCode) {
  Stage stage({"IGo"}, {});
  auto run = stage.run("<Space>a<F2>");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(stage.cell("key_code"), "60");
  run = stage.run("<Space><27>");
  EXPECT_EQ(stage.cell("key_code"), "27");
}

TEST(PictureResponseEntry, F1ReplaysTheTextInTheReviewVariants) {
  const struct {
    std::string variant;
    int passes;
    int writing_row;
  } cases[] = {
      {"1", 1, 4}, {"4", 1, 4}, {"3", 2, 4}, {"5", 2, 4}, {"6", 2, 2},
  };
  // Pass 1: F1 on line 1; the last balloon still prompts, as a response is
  // owed. Pass 2: line 1 is offered again as typed, line 2 is added.
  const std::string keys =
      "<Space><Space>ab<F1><Space>"
      "<Space><Space><Enter>x<Enter><Enter>";
  for (const auto& c : cases) {
    SCOPED_TRACE("variant " + c.variant);
    Stage stage({">Statement", "IYour answer", ">Reply"}, {"module_arg[1]=" + c.variant});
    const auto run = stage.run(keys);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testsupport::print_count(run.trace, "Your answer"), c.passes);
    EXPECT_EQ(stage.cell("answer_line[1]"), "ab");
    EXPECT_EQ(stage.cell("answer_line[2]"), c.passes == 2 ? "x" : "");
    std::vector<nlohmann::json> kept;
    for (const auto& print : testsupport::events(run.trace, "print"))
      if (print["text"] == " ab") kept.push_back(print);
    ASSERT_EQ(kept.size(), c.passes == 2 ? 1u : 0u);
    if (!kept.empty()) {
      EXPECT_EQ(kept[0]["row"], c.writing_row);
      EXPECT_EQ(kept[0]["col"], 7);
    }
    EXPECT_EQ(testsupport::print_count(run.trace, "Press SPACE"),
              3 * c.passes - (c.passes == 2 ? 1 : 0));
  }
}

TEST(PictureResponseEntry, ReviewKeepsTheLinesAndShowsTheSavedAnswer) {
  Stage stage({">Statement", "IYour answer", ">Reply"},
              {"module_arg[1]=5", "module_arg[4]=010", "module_arg[5]=RESP2",
               "saved_answer[2]=" + std::string(65, 'x')});
  // Pass 1: two lines, F1 on the second. Pass 2: Backspace at the start of
  // the kept "hello" deletes its first character; typing writes over "wor".
  const auto run = stage.run(
      "<Space><Space>hello<Enter>wor<F1><Space>"
      "<Space><Space><BS><Enter>ld<Enter><Enter>");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(stage.shown()["keyboard"]["script_left"], "");
  EXPECT_EQ(stage.cell("answer_line[1]"), "ello");
  EXPECT_EQ(stage.cell("answer_line[2]"), "ldr");
  EXPECT_EQ(stage.cell("answer_line[3]"), "");
  EXPECT_EQ(testsupport::print_count(run.trace, " hello"), 1);
  EXPECT_EQ(testsupport::print_count(run.trace, " wor"), 1);
  // Statement left, response left, reply right, saved answer left; twice.
  const std::vector<std::string> pass = {"l4n5", "l4n5", "l4n15", "l4n5"};
  std::vector<std::string> tunes = pass;
  tunes.insert(tunes.end(), pass.begin(), pass.end());
  EXPECT_EQ(event_texts(run.trace, "tune"), tunes);
  // 65 characters without a blank: lines of 30, 30 and 5 in the last balloon.
  EXPECT_EQ(stage.cell("block_lines[1]"), std::string(30, 'x'));
  EXPECT_EQ(stage.cell("block_lines[2]"), std::string(30, 'x'));
  EXPECT_EQ(stage.cell("block_lines[3]"), "xxxxx");
  EXPECT_EQ(stage.text(6, 7, 30), std::string(30, 'x'));
  EXPECT_EQ(stage.text(8, 7, 6), "xxxxx ");
  EXPECT_EQ(stage.cell("module_arg[5]"), "");
}

TEST(PictureResponseEntry, F1InReviewModeKeepsTheLinesBeforeIt) {
  Stage stage({"IYour answer", ">Reply"}, {"module_arg[1]=3"});
  // Pass 1 types three lines and F1s on the fourth; pass 2 F1s on line 3
  // after writing over its first character.
  const auto run = stage.run(
      "<Space>one<Enter>two<Enter>three<Enter>fo<F1><Space>"
      "<Space><Enter><Enter>T<F1><Space>"
      "<Space><Enter><Enter><Enter><Enter>");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testsupport::print_count(run.trace, "Your answer"), 3);
  EXPECT_EQ(stage.cell("answer_line[1]"), "one");
  EXPECT_EQ(stage.cell("answer_line[2]"), "two");
  EXPECT_EQ(stage.cell("answer_line[3]"), "Three");
  // Line 4 came back empty in the third pass, so Enter on it ended the entry.
  EXPECT_EQ(stage.cell("answer_line[4]"), "");
  EXPECT_EQ(stage.shown()["keyboard"]["script_left"], "");
}

TEST(PictureResponseEntry, SavedAnswersBeyondTheLimitsFault) {
  const struct {
    std::string request;
    std::string answer;
    std::string message;
  } cases[] = {
      {"RESP9", "", "saved_answer"},
      {"RESP1", std::string(51 * 30, 'y'), "at most 50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    Stage stage({">Hi"},
                {"module_arg[1]=3", "module_arg[5]=" + c.request, "saved_answer[1]=" + c.answer});
    const auto run = stage.run();
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace picture_response::testing

/*
 * Runs the pause routine, its key helper and run_frame against a console fed from a key script.
 * The pause and frame tests fill block cells, let the code under test consume keys, then check the
 * cells, the keys left over, the screen or the cursor. The frame tests follow pause_mode and
 * prompt_pos through a quit at the opening wait and through the hand-back settings.
 */
#include "frame/pause.h"

#include <gtest/gtest.h>

#include "frame/module.h"
#include "frame/test_console.h"

namespace frame {
namespace {

using testing::TestConsole;

struct PauseCase {
  double pause_mode;
  const char* keys;
  int keys_left;  // keys of the script not read
  bool quit;
};

TEST(Pause, EachKindOfWait) {
  // In the fifth row only the space ends kind 1, so q, Q, Enter and Left are consumed and z stays.
  // The -1 row masks to 15, where a q ends the wait without asking to quit.
  const PauseCase cases[] = {
      {0, "x", 1, false},
      {16, "x", 1, false},
      {32, "x", 1, false},
      {-16, "x", 1, false},
      {1, "qQ<Enter><Left> z", 1, false},
      {3, "<Left>q", 0, true},
      {3, "x<Space>", 0, false},
      {3, "Q", 0, true},
      {2, "Q", 0, false},
      {2, "<F1>", 0, false},
      {-1, "q", 0, false},
      {7, "<Down>", 0, false},
  };
  for (const auto& c : cases) {
    TestConsole t(c.keys);
    t.block().set(cells::pause_mode, c.pause_mode);
    t.block().set(cells::prompt_text, "Press SPACE");
    t.block().set(cells::prompt_pos, "2570");
    pause(t.console(), t.block());
    SCOPED_TRACE(c.pause_mode);
    EXPECT_EQ(t.block().num(cells::pause_mode), 0.0);
    EXPECT_EQ(t.block().truth(cells::quit_flag), c.quit);
    EXPECT_EQ(t.pc().script_left(), static_cast<std::size_t>(c.keys_left));
  }
}

TEST(Pause, ErasesThePromptInTheColoursInForce) {
  TestConsole t("<Space>");
  t.console().locate(25, 70);
  t.console().print("Press SPACE", false);
  t.console().color(2, 1);
  t.block().set(cells::pause_mode, 1);
  t.block().set(cells::prompt_text, "Press SPACE");
  t.block().set(cells::prompt_pos, "2570");
  pause(t.console(), t.block());
  // Index 69 is column 70, and the eleven blanks reach column 80.
  EXPECT_EQ(t.row(25).substr(69), std::string(11, ' '));
  // The attribute holds foreground 2 in its low four bits and background 1 above them, so the
  // erased cells carry 0x12.
  EXPECT_EQ(t.attribute(25, 70), 0x12);
  EXPECT_EQ(t.console().cursor_column(), 80);
}

TEST(Pause, KindZeroKeepsQuitFlagAndAnEmptyPromptStillMovesTheCursor) {
  TestConsole t("<Space>");
  t.block().set(cells::quit_flag, -1);
  // Masks to kind 0, so the loop that would reset quit_flag is not entered.
  t.block().set(cells::pause_mode, 16);
  pause(t.console(), t.block());
  EXPECT_TRUE(t.block().truth(cells::quit_flag));

  TestConsole u("<Space>");
  u.block().set(cells::pause_mode, 1);
  u.block().set(cells::prompt_pos, "1020");
  pause(u.console(), u.block());
  EXPECT_EQ(u.console().cursor_row(), 10);
  EXPECT_EQ(u.console().cursor_column(), 20);
}

TEST(Pause, APromptPlaceOutsideTheScreenIsAFault) {
  TestConsole t("<Space>");
  t.block().set(cells::pause_mode, 1);
  // The first two characters give row 0, while screen rows count from 1.
  t.block().set(cells::prompt_pos, "0");
  EXPECT_THROW(pause(t.console(), t.block()), Fault);
}

TEST(Pause, WaitKeyUpperFoldsLettersOnly) {
  TestConsole t("a{<F1>z");
  EXPECT_EQ(wait_key_upper(t.console()), "A");
  EXPECT_EQ(wait_key_upper(t.console()), "{");
  // The length is given because the leading NUL would otherwise end the literal.
  EXPECT_EQ(wait_key_upper(t.console()), std::string("\0;", 2));
  EXPECT_EQ(wait_key_upper(t.console()), "Z");
}

TEST(Frame, AQuitSkipsTheExerciseAndTheHandBack) {
  TestConsole t("q");
  // Kind 3 takes the q as a quit, so the 2 in exit_pause_mode must not reach pause_mode.
  t.block().set(cells::pause_mode, 3);
  t.block().set(cells::prompt_pos, "2501");
  t.block().set(cells::exit_pause_mode, 2);
  bool ran = false;
  Context context{t.console(), t.block()};
  run_frame({"test"}, context, [&](Context&) { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(t.block().num(cells::pause_mode), 0.0);
  EXPECT_EQ(t.block().str(cells::prompt_pos), "2501");
}

TEST(Frame, HandBackSettings) {
  struct Case {
    HandBack hand_back;
    double pause_mode;
    const char* prompt_pos;
  };
  // For narrow_plus_add the mode is 1 + 2 = 3; none leaves the 5 and "1111" set below.
  const Case cases[] = {{HandBack::wide, 1, "2579"},
                        {HandBack::narrow, 1, "2539"},
                        {HandBack::narrow_plus_add, 3, "2539"},
                        {HandBack::reset, 0, "0"},
                        {HandBack::none, 5, "1111"}};
  for (const auto& c : cases) {
    TestConsole t;
    t.block().set(cells::pause_mode, 5);
    t.block().set(cells::prompt_pos, "1111");
    t.block().set(cells::exit_pause_mode, 1);
    t.block().set(cells::pause_mode_add, 2);
    Context context{t.console(), t.block()};
    run_frame({"test", StartPause::none, c.hand_back}, context, [](Context&) {});
    EXPECT_EQ(t.block().num(cells::pause_mode), c.pause_mode);
    EXPECT_EQ(t.block().str(cells::prompt_pos), c.prompt_pos);
  }
}

}  // namespace
}  // namespace frame

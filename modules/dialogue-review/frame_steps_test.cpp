// What the program does around its variants: the quit test, the choice of
// variant, the closing message and the hand-back.
#include <gtest/gtest.h>

#include "review_fixture.h"

namespace {

using namespace review_test;

// The variant goes by number, so "01" still runs variant 1, but the message needs the exact text
// "1" in module_arg(2)'s neighbour module_arg(1) as well as status 1.
TEST(Frame, ClosingMessageOnlyForVariantOneAndStatusOne) {
  struct Case {
    std::string variant;
    std::string status;
    bool message;
  };
  const std::vector<Case> cases{
      {"1", "1", true}, {"1", "2", false}, {"01", "1", false}, {"3", "1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant + " " + c.status);
    Scratch scratch;
    // The first two records end the statement and the item list at once. With no items the
    // checklist asks for no key, so the run finishes on empty input.
    const Session session = review_session(
        scratch, {">", ">>", " closing", " text", ">", "end"},
        {"module_arg[1]=" + c.variant, "module_arg[2]=2", "status_table[10]=" + c.status,
         "saved_answer[2]=kept", "screen@1,1=controller"});
    const SessionRun run = run_review(session, "");
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json shown = session.show();
    EXPECT_EQ(cells_at(shown, 24, 33, 46),
              c.message ? "Record this information in your Program Guide." : "");
    EXPECT_EQ(shown["screen"]["colours"]["foreground"], 15);
    EXPECT_EQ(session.get("pause_mode"), "2");
    EXPECT_EQ(session.get("prompt_pos"), "2579");
    // Variant 1 ran for "01" too; "3" runs nothing and leaves the screen.
    const bool ran = c.variant != "3";
    EXPECT_EQ(cells_at(shown, 1, 1, 10), ran ? "" : "controller");
    // No answer_line is set, so save_answer joins nothing and overwrites "kept" with an empty
    // string.
    EXPECT_EQ(session.get("saved_answer[2]"), ran ? "" : "kept");
  }
}

// A number that names neither variant hands back at once, whatever its size.
TEST(Frame, ANumberOfNoVariantRunsNothing) {
  // "2.6" would name variant 2 if it were cut instead of rounded to 3, and "abc" reads as 0. The
  // last three lie beyond the 16-bit integer range.
  for (const std::string variant : {"0", "-1", "2.6", "abc", "32767.6", "-32768.6", "1e30"}) {
    SCOPED_TRACE(variant);
    Scratch scratch;
    const Session session = review_session(scratch, {" statement", ">", ">>", "end"},
                                           {"module_arg[1]=" + variant, "screen@1,1=controller"});
    const SessionRun run = run_review(session, "");
    ASSERT_EQ(run.status, 0) << run.err;
    // Both variants clear the screen before drawing, so finding exactly this text shows that
    // neither of them started.
    EXPECT_EQ(testsupport::screen_text(session.show()), "controller");
    EXPECT_EQ(session.get("pause_mode"), "2");
    EXPECT_EQ(session.get("prompt_pos"), "2579");
  }
}

// The arguments and the status would otherwise bring up variant 1 and its closing message, so the
// empty screen shows that quitting skips both.
TEST(Frame, QuitShowsNothing) {
  Scratch scratch;
  const Session session =
      review_session(scratch, {" statement", ">", ">>", "end"},
                     {"module_arg[1]=1", "module_arg[2]=1", "pause_mode=3", "prompt_text=Go on",
                      "prompt_pos=2575", "screen@25,75=Go on", "status_table[10]=1"});
  // Neither x nor Enter ends the pause at the start; the q after them does.
  const SessionRun run = run_review(session, "x<Enter>q");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = session.show();
  EXPECT_EQ(testsupport::screen_text(shown), "");
  EXPECT_EQ(session.get("quit_flag"), "-1");
  EXPECT_EQ(session.get("pause_mode"), "0");
  // Still the value set above, where a normal hand-back leaves 2579.
  EXPECT_EQ(session.get("prompt_pos"), "2575");
  EXPECT_EQ(shown["program"]["state"], "handed over");
}

}  // namespace

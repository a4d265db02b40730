// The call-phase overview through `course run`: the screens of both variants,
// the menu and its error message, the plain and the coded display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/course.h"

namespace {

using namespace testsupport;
using nlohmann::json;

// Blocks 1 to 6: introduction, menu text, the texts of phases 1 to 4.
const std::vector<std::string> lesson_records = {" Intro line one",
                                                 " Intro line two",
                                                 ">",
                                                 " Menu text",
                                                 ">",
                                                 " Phase one text",
                                                 ">",
                                                 " Phase two text",
                                                 ">",
                                                 " Phase three text",
                                                 ">",
                                                 " Phase four text",
                                                 ">"};

std::vector<std::string> settings(const std::string& variant, int last = 13) {
  return {"module_arg[1]=" + variant,   "first_record=1",    "last_record=" + std::to_string(last),
          "prompt_list[2]=Press a key", "prompt_index=2",    "colour_table[13]=13",
          "colour_table[11]=12",        "exit_pause_mode=1", "next_program=done"};
}

// The box of a phase is lit when its first text line is bright white on cyan.
bool box_lit(const json& shown, int phase) {
  return attribute(shown, 5 * phase, 10) == 0x3F;
}

TEST(CallPhaseOverview, FullOverviewShowsTheIntroductionPlainAfterTheRipple) {
  Scratch scratch;
  Session session(scratch, Lesson{lesson_records}, settings("1"));
  const SessionRun run = session.run("call-phase-overview");
  ASSERT_EQ(run.status, 3) << run.err;  // waits at the continue prompt
  const json shown = session.show();
  EXPECT_EQ(print_count(run.trace, "CALL PHASES"), 6);  // the plain diagram, then the ripple
  for (int phase = 1; phase <= 4; ++phase) EXPECT_FALSE(box_lit(shown, phase)) << phase;
  // The first character of a record is dropped; the text is bright white on black.
  EXPECT_EQ(cp437_cells(shown, 2, 40, 40), "Intro line one" + blanks(26));
  EXPECT_EQ(cp437_cells(shown, 3, 40, 14), "Intro line two");
  EXPECT_EQ(attribute(shown, 2, 40), 0x0F);
  EXPECT_EQ(attribute(shown, 2, 78), 0x0F);
  // Below the text the pane was cleared in the diagram's yellow on green.
  EXPECT_EQ(attribute(shown, 4, 40), 0x2E);
  EXPECT_EQ(attribute(shown, 24, 78), 0x2E);
  EXPECT_EQ(attribute(shown, 24, 79), 0x00);
  // The continue prompt ends in column 78, in colour_table(13).
  EXPECT_EQ(cp437_cells(shown, 25, 68, 12), "Press a key ");
  EXPECT_EQ(attribute(shown, 25, 68), 0x0D);
  EXPECT_EQ(session.get("line_count"), "2");
}

TEST(CallPhaseOverview, MenuShowsAPhaseLitWithItsTextThenComesBack) {
  Scratch scratch;
  Session session(scratch, Lesson{lesson_records}, settings("1"));
  SessionRun run = session.run("call-phase-overview", "x3");
  ASSERT_EQ(run.status, 3) << run.err;
  json shown = session.show();
  for (int phase = 1; phase <= 4; ++phase) EXPECT_EQ(box_lit(shown, phase), phase == 3) << phase;
  EXPECT_EQ(cp437_cells(shown, 2, 40, 20), " Phase three text   ");
  EXPECT_EQ(attribute(shown, 3, 40), 0x0F);  // the coded display clears in black
  EXPECT_EQ(cp437_cells(shown, 25, 32, 47), blanks(36) + "Press a key");

  run = session.run("call-phase-overview", "x3y5", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  shown = session.show();
  for (int phase = 1; phase <= 4; ++phase) EXPECT_FALSE(box_lit(shown, phase)) << phase;
  EXPECT_EQ(cp437_cells(shown, 2, 40, 20), " Menu text" + blanks(10));
  EXPECT_EQ(cp437_cells(shown, 3, 40, 20), blanks(20));
  // Key 5 ends at once: the menu and its echo are gone, no continue prompt.
  EXPECT_EQ(cp437_cells(shown, 24, 47, 32), blanks(32));
  EXPECT_EQ(cp437_cells(shown, 25, 32, 47), blanks(47));
  EXPECT_EQ(print_count(run.trace, "Type 1, 2, 3, 4, or Type 5 to continue ___"), 2);
  EXPECT_EQ(print_count(run.trace, "Press a key"), 2);
  EXPECT_EQ(session.get("pause_mode"), "1");
  EXPECT_EQ(session.get("prompt_pos"), "2579");
  EXPECT_EQ(shown["program"]["state"], "handed over");
}

TEST(CallPhaseOverview, BadMenuKeysBeepAndShowTheMessageUntilAGoodOne) {
  Scratch scratch;
  Session session(scratch, Lesson{lesson_records}, settings("1"));
  SessionRun run = session.run("call-phase-overview", "x06a<Enter><Left>");
  ASSERT_EQ(run.status, 3) << run.err;
  json shown = session.show();
  EXPECT_EQ(events(run.trace, "beep").size(), 5u);
  EXPECT_EQ(cp437_cells(shown, 24, 47, 30), "BAD SELECTION PLEASE TRY AGAIN");
  EXPECT_EQ(attribute(shown, 24, 47), 0x0C);
  // The reprinted menu covers the rejected key.
  EXPECT_EQ(cp437_cells(shown, 25, 37, 42), "Type 1, 2, 3, 4, or Type 5 to continue ___");
  EXPECT_EQ(attribute(shown, 25, 37), 0x0D);

  run = session.run("call-phase-overview", "x06a<Enter><Left>2");
  ASSERT_EQ(run.status, 3) << run.err;
  shown = session.show();
  EXPECT_EQ(cp437_cells(shown, 24, 47, 32), blanks(32));
  EXPECT_EQ(cp437_cells(shown, 2, 40, 16), " Phase two text ");
  EXPECT_TRUE(box_lit(shown, 2));
  EXPECT_EQ(session.get("line_count"), "1");
}

TEST(CallPhaseOverview, ColumnSeventyNineKeepsWhatACodedLineLeftThere) {
  // The menu text has two full lines; the text of phase 1 has one. The pane is
  // cleared to column 78 only, so row 3 keeps the menu's last character.
  Scratch scratch;
  Session session(scratch,
                  Lesson{{" Intro", ">", " Menu" + blanks(34) + "X", " Menu" + blanks(34) + "Y",
                          ">", " Phase one", ">"}},
                  settings("1", 7));
  const SessionRun run = session.run("call-phase-overview", "x1");
  ASSERT_EQ(run.status, 3) << run.err;
  const json shown = session.show();
  EXPECT_EQ(cp437_cells(shown, 2, 40, 40), " Phase one" + blanks(30));
  EXPECT_EQ(cp437_cells(shown, 3, 40, 40), blanks(39) + "Y");
  EXPECT_EQ(attribute(shown, 3, 79), 0x0F);
}

TEST(CallPhaseOverview, PhaseTwoInFocusShowsTheCodedIntroductionWithoutReadingKeys) {
  // 231 at position 1 and 229 at position 20; ">" shows as a blank; 232 turns
  // the text black; a code past the colour codes (245) is a blank that keeps
  // the colour.
  const std::string coded =
      "\xE7"
      "Bright white text."
      "\xE5"
      "yellow>here";
  const std::string next =
      " second line"
      "\xF5"
      "still yellow"
      "\xE8"
      "black";
  Scratch scratch;
  Session session(scratch, Lesson{{coded, next, ">"}}, settings("2", 3));
  const SessionRun run = session.run("call-phase-overview", "z", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json shown = session.show();
  EXPECT_EQ(shown["keyboard"]["script_left"], "z");
  EXPECT_TRUE(box_lit(shown, 2));
  EXPECT_FALSE(box_lit(shown, 1));
  EXPECT_EQ(cp437_cells(shown, 2, 40, 40), " Bright white text. yellow here" + blanks(9));
  EXPECT_EQ(attribute(shown, 2, 40), 0x0F);
  EXPECT_EQ(attribute(shown, 2, 58), 0x0F);
  EXPECT_EQ(attribute(shown, 2, 59), 0x0E);
  EXPECT_EQ(attribute(shown, 2, 79), 0x0E);  // a coded line reaches column 79
  EXPECT_EQ(cp437_cells(shown, 3, 40, 31), " second line still yellow black");
  EXPECT_EQ(attribute(shown, 3, 40), 0x0E);
  EXPECT_EQ(attribute(shown, 3, 52), 0x0E);
  EXPECT_EQ(attribute(shown, 3, 65), 0x00);
  EXPECT_EQ(session.get("prompt_pos"), "2579");
}

TEST(CallPhaseOverview, ABlockLongerThanThePaneShowsTheLinesThatFit) {
  std::vector<std::string> records;
  for (int i = 1; i <= 30; ++i) records.push_back(" line " + std::to_string(i));
  records.push_back(">");
  Scratch scratch;
  Session session(scratch, Lesson{records}, settings("2", 31));
  const SessionRun run = session.run("call-phase-overview", "", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json shown = session.show();
  EXPECT_EQ(cp437_cells(shown, 24, 40, 9), " line 23 ");
  EXPECT_EQ(cp437_row(shown, 25), blanks(80));
  EXPECT_EQ(session.get("line_count"), "30");
}

TEST(CallPhaseOverview, ABlockThatStartsAtItsEndIsEmpty) {
  Scratch scratch;
  Session session(scratch, Lesson{{">", " after the end"}}, settings("2", 2));
  session.set({"line_count=5"});
  const SessionRun run = session.run("call-phase-overview", "", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json shown = session.show();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(cp437_cells(shown, r, 31, 50), blanks(50)) << r;
  EXPECT_EQ(session.get("line_count"), "0");
}

TEST(CallPhaseOverview, ABlockBeyondTheLineListIsAFault) {
  const std::vector<std::string> records(87, " text");
  Scratch scratch;
  Session session(scratch, Lesson{records}, settings("2", 87));
  const SessionRun run = session.run("call-phase-overview");
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.err.find("more than the 86 lines"), std::string::npos) << run.err;
}

TEST(CallPhaseOverview, AVariantOutsideTheTableLeavesTheBlackScreen) {
  // A number too large for an integer is no variant either.
  for (const std::string variant : {"0", "3", "x", "40000", "-1e9"}) {
    Scratch scratch;
    Session session(scratch, Lesson{lesson_records}, settings(variant));
    const SessionRun run = session.run("call-phase-overview", "", {"--stop-at", "done"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json shown = session.show();
    EXPECT_EQ(screen_text(shown), "") << variant;
    EXPECT_EQ(attribute(shown, 12, 40), 0x00);
    EXPECT_EQ(session.get("pause_mode"), "1");
  }
}

}  // namespace

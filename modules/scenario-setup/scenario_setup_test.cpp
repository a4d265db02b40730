/*
 * Runs the scenario-setup program on scratch sessions and checks the cells it leaves. Each session
 * is filled with "name=value" texts, run once and read back with show or get. The cases cover the
 * choice of the two words, the copied texts, empty cells and a failing start of the next program.
 */
#include <gtest/gtest.h>

#include "testsupport/course.h"

namespace {

using namespace testsupport;

// scenario lists just the cells that decide the two words; the loop adds the others.
struct SetupCase {
  std::vector<std::string> scenario;
  const char* pronoun;
  const char* offer_word;
};

TEST(ScenarioSetup, TurnsTheScenarioIntoSubstitutionTexts) {
  // The program compares exactly: "f", "F " with its blank and a missing cell all give "his", and
  // "p" gives "service".
  const SetupCase cases[] = {
      {{"scenario_9=F", "scenario_7=P"}, "her", "product"},
      {{"scenario_9=f"}, "his", "service"},
      {{"scenario_9=F ", "scenario_7=p"}, "his", "service"},
      {{}, "his", "service"},
  };
  for (const auto& c : cases) {
    Scratch scratch;
    std::vector<std::string> cells = c.scenario;
    // The copied texts all differ, so a mix-up of two cells would show. Elements 0, 1 and 9 lie
    // around the range the program writes, 2 to 8.
    for (const char* more :
         {"scenario_1=Acme Ltd", "scenario_2=Ms. Lee", "scenario_3=Bob", "scenario_6=Zürich",
          "scenario_8=printers", "subst[0]=zero", "subst[1]=one", "subst[9]=nine", "pause_mode=3",
          "prompt_pos=2570", "next_program="})
      cells.emplace_back(more);
    Session session(scratch, cells);
    const SessionRun run = session.run("scenario-setup");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto shown = session.show();
    const auto& subst = shown["cells"]["subst"];
    EXPECT_EQ(subst[2], "printers");
    EXPECT_EQ(subst[3], "Bob");
    EXPECT_EQ(subst[4], "Acme Ltd");
    EXPECT_EQ(subst[5], "Zürich");
    EXPECT_EQ(subst[6], c.pronoun);
    EXPECT_EQ(subst[7], c.offer_word);
    EXPECT_EQ(subst[8], "Ms. Lee");
    // Untouched: the other texts and the controller's pause.
    EXPECT_EQ(subst[0], "zero");
    EXPECT_EQ(subst[1], "one");
    EXPECT_EQ(subst[9], "nine");
    EXPECT_EQ(shown["cells"]["pause_mode"], 3);
    EXPECT_EQ(shown["cells"]["prompt_pos"], "2570");
    EXPECT_EQ(shown["program"]["state"], "handed over");
    EXPECT_TRUE(events(run.trace, "key").empty());
  }
}

// The old texts show that an empty cell is really copied, not skipped.
TEST(ScenarioSetup, EmptyScenarioCellsBecomeEmptyTexts) {
  Scratch scratch;
  Session session(scratch, {"subst[2]=old", "subst[8]=old", "next_program="});
  ASSERT_EQ(session.run("scenario-setup").status, 0);
  EXPECT_EQ(session.get("subst[2]"), "");
  EXPECT_EQ(session.get("subst[8]"), "");
}

// The cells are written before the next program is started, so subst[6] already holds "his", the
// word for an empty scenario_9, when the start fails.
TEST(ScenarioSetup, ANextProgramWithAPathIsAFault) {
  Scratch scratch;
  Session session(scratch, {"next_program=../visit-counter"});
  const SessionRun run = session.run("scenario-setup");
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.err.find("scenario-setup: start program"), std::string::npos) << run.err;
  EXPECT_EQ(session.show()["program"]["state"], "fault");
  // The block as it stood at the fault is kept.
  EXPECT_EQ(session.get("subst[6]"), "his");
}

}  // namespace

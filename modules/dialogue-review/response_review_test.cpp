// The response review end to end: the screen, the Yes/No checklist, the
// rewrite page and what goes to saved_answer.
#include <gtest/gtest.h>

#include "review_fixture.h"

namespace {

using namespace review_test;

const std::vector<std::string> lesson{
    " The customer wants &3 delivered soon.",  // 1
    " and at a lower price.",                  // 2
    ">",                                       // 3
    "<Statement one",                          // 4
    " continued",                              // 5
    ">",                                       // 6
    "<Statement two",                          // 7
    " continued",                              // 8
    ">",                                       // 9
    "<Statement three",                        // 10
    " continued",                              // 11
    ">>",                                      // 12
    " All marks were Yes.",                    // 13
    " Well done.",                             // 14
    ">",                                       // 15
    " One mark was No.",                       // 16
    " Try again.",                             // 17
    ">",                                       // 18
    "never shown",                             // 19
};

const std::vector<std::string> response{"answer_line[1]=We can ship it",
                                        "answer_line[2]=this week.",
                                        "answer_line[3]=Shall I?",
                                        "subst[3]=Acme",
                                        "module_arg[1]=1",
                                        "module_arg[2]=3"};

std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string>& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

TEST(ResponseReview, AllYesShowsThePanesAndKeepsTheResponse) {
  Scratch scratch;
  const Session session = review_session(scratch, lesson, with(response, {"status_table[10]=1"}));
  const SessionRun run = run_review(session, "y<Enter>Y<Enter>y<Enter>");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = session.show();

  EXPECT_EQ(cells_at(shown, 2, 5, 15), "Customer said:");
  EXPECT_EQ(cells_at(shown, 5, 5, 15), "You responded:");
  EXPECT_EQ(attribute(shown, 2, 5), 0x09);
  // The statement two records to a line, the customer's name filled in, folded to 51 columns.
  EXPECT_EQ(cells_at(shown, 2, 22, 51), "The customer wants Acme delivered soon. and at a");
  EXPECT_EQ(cells_at(shown, 3, 22, 51), " lower price.");
  EXPECT_EQ(attribute(shown, 2, 22), 0x0C);
  // Three answer lines make two pane lines.
  EXPECT_EQ(cells_at(shown, 5, 23, 51), "We can ship it this week.");
  EXPECT_EQ(cells_at(shown, 6, 23, 51), "Shall I?");
  EXPECT_EQ(attribute(shown, 5, 23), 0x0F);

  // The box with the double line between marks and statements.
  EXPECT_EQ(cells_at(shown, 8, 5, 8), "┌──────╥");
  EXPECT_EQ(cells_at(shown, 8, 75, 2), "─┐");
  EXPECT_EQ(cells_at(shown, 14, 5, 8), "│      ║");
  EXPECT_EQ(cells_at(shown, 14, 76, 1), "│");
  EXPECT_EQ(cells_at(shown, 20, 5, 8), "└──────╨");
  EXPECT_EQ(cells_at(shown, 20, 75, 2), "─┘");

  // The first two blocks touch, the third follows an empty row.
  EXPECT_EQ(cells_at(shown, 9, 7, 40), "Yes  ║  1. Statement one continued");
  EXPECT_EQ(cells_at(shown, 10, 7, 40), "Yes  ║  2. Statement two continued");
  EXPECT_EQ(cells_at(shown, 11, 13, 20), "");
  EXPECT_EQ(cells_at(shown, 12, 7, 40), "Yes  ║  3. Statement three continued");
  EXPECT_EQ(attribute(shown, 9, 15), 0x0C);
  EXPECT_EQ(attribute(shown, 9, 7), 0x09);

  // The all-Yes closing text in pane 4, then the message of the frame.
  EXPECT_EQ(cells_at(shown, 21, 5, 30), "All marks were Yes. Well done.");
  EXPECT_EQ(attribute(shown, 21, 5), 0x09);
  EXPECT_EQ(cells_at(shown, 22, 1, 80), "");
  EXPECT_EQ(cells_at(shown, 24, 33, 46), "Record this information in your Program Guide.");
  EXPECT_EQ(attribute(shown, 24, 33), 0x0B);
  EXPECT_EQ(attribute(shown, 24, 78), 0x0B);
  EXPECT_EQ(shown["screen"]["colours"]["foreground"], 15);
  EXPECT_EQ(testsupport::screen_text(shown).find("never shown"), std::string::npos);

  EXPECT_EQ(session.get("saved_answer[3]"), "We can ship it this week. Shall I? ");
  EXPECT_EQ(session.get("answer_line[1]"), "We can ship it");
  EXPECT_EQ(session.get("pause_mode"), "2");
  EXPECT_EQ(session.get("prompt_pos"), "2579");
}

// Which keys take a mark: the first item's keys, then Enter-taken Yes marks
// for the other two. A No leads to the continue prompt of the rewrite page.
TEST(ResponseReview, ChecklistKeys) {
  struct Case {
    std::string keys;
    std::string mark;  // the mark shown on row 9
    bool any_no;
  };
  const std::vector<Case> cases{
      {"y<Enter>", "Yes", false},
      {"<Enter>x<Right>Y<Enter>", "Yes",
       false},                    // Enter before a mark and other keys count for nothing
      {"yn<Enter>", "No", true},  // a second letter changes the mark
      {"nY<Enter>", "Yes", false},
      {"n<BS>y<Enter>", "Yes", false},  // Backspace erases the mark and asks again
      {"n<BS><Enter>y<Enter>", "Yes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Scratch scratch;
    const Session session = review_session(scratch, lesson, response);
    const SessionRun run = run_review(session, c.keys + "y<Enter>y<Enter>");
    const nlohmann::json shown = session.show();
    EXPECT_EQ(cells_at(shown, 9, 7, 3), c.mark);
    if (c.any_no) {
      EXPECT_EQ(run.status, 3) << run.err;
      EXPECT_EQ(cells_at(shown, 25, 68, 11), "Press SPACE");
      EXPECT_EQ(cells_at(shown, 21, 5, 30), "One mark was No. Try again.");
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(cells_at(shown, 21, 5, 30), "All marks were Yes. Well done.");
    }
  }
}

TEST(ResponseReview, ABackspaceErasesTheMark) {
  Scratch scratch;
  const Session session = review_session(scratch, lesson, response);
  const SessionRun run = run_review(session, "n<BS>");
  EXPECT_EQ(run.status, 3);
  const nlohmann::json shown = session.show();
  EXPECT_EQ(cells_at(shown, 9, 7, 3), "");
  EXPECT_EQ(shown["screen"]["cursor"]["row"], 9);
  EXPECT_EQ(shown["screen"]["cursor"]["col"], 7);
  EXPECT_EQ(shown["screen"]["cursor"]["visible"], true);
}

// After a No: the prompt waits for Space, the response is typed again on
// three lines, the marks are erased and asked again.
TEST(ResponseReview, RewritePageBeforeTheSecondMarking) {
  Scratch scratch;
  const Session session = review_session(
      scratch, lesson, with(response, {"answer_line[4]=old four", "answer_line[5]=old five"}));
  const SessionRun run = run_review(
      session,
      "y<Enter>n<Enter>y<Enter>xq<Enter> <Enter>First line<Enter>Second<Enter>Third<Enter>");
  ASSERT_EQ(run.status, 3) << run.err;  // waiting for the first mark of the second round
  const nlohmann::json shown = session.show();
  EXPECT_EQ(cells_at(shown, 25, 1, 80), "");  // prompt erased
  EXPECT_EQ(cells_at(shown, 21, 1, 80), "              First line");
  EXPECT_EQ(cells_at(shown, 22, 15, 46), "Second");
  EXPECT_EQ(cells_at(shown, 23, 15, 46), "Third");
  EXPECT_EQ(attribute(shown, 21, 15), 0x0F);
  for (const int row : {9, 10, 12}) EXPECT_EQ(cells_at(shown, row, 7, 3), "") << row;
  EXPECT_EQ(shown["screen"]["cursor"]["row"], 9);
  EXPECT_EQ(session.get("answer_line[3]"), "Third");
  EXPECT_EQ(session.get("answer_line[4]"), "");
  EXPECT_EQ(session.get("answer_line[5]"), "");
  EXPECT_EQ(session.get("saved_answer[3]"), "");  // not stored before the second marking

  // The continue prompt stands at 79 minus its length on row 25 in colour 15.
  const auto prints = events(run, "print");
  const auto prompt = std::find_if(prints.begin(), prints.end(),
                                   [](const auto& e) { return e["text"] == "Press SPACE"; });
  ASSERT_NE(prompt, prints.end());
  EXPECT_EQ((*prompt)["row"], 25);
  EXPECT_EQ((*prompt)["col"], 68);
}

TEST(ResponseReview, RewrittenResponseIsSavedWhateverTheSecondMarks) {
  struct Case {
    std::string typed;
    std::string saved;
  };
  const std::vector<Case> cases{
      // Enter on an empty first line keeps the learner there; an empty second line ends.
      {"<Enter>Only one<Enter><Enter>", "Only one "},
      {"One  <Enter>Two<Enter>Three<Enter>", "One Two Three "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Scratch scratch;
    const Session session =
        review_session(scratch, lesson, with(response, {"module_arg[2]=4", "status_table[10]=1"}));
    const SessionRun run =
        run_review(session, "n<Enter>y<Enter>y<Enter> " + c.typed + "n<Enter>n<Enter>n<Enter>");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(session.get("saved_answer[4]"), c.saved);
    EXPECT_EQ(session.get("saved_answer[3]"), "");
    const nlohmann::json shown = session.show();
    EXPECT_EQ(cells_at(shown, 9, 7, 3), "No");
    EXPECT_EQ(cells_at(shown, 24, 33, 46), "Record this information in your Program Guide.");
  }
}

TEST(ResponseReview, AnExerciseNumberOutsideSavedAnswerIsAFault) {
  for (const std::string arg : {"5", "-1", "40000", "4.6"}) {
    SCOPED_TRACE(arg);
    Scratch scratch;
    const Session session =
        review_session(scratch, lesson, with(response, {"module_arg[2]=" + arg}));
    const SessionRun run = run_review(session, "y<Enter>y<Enter>y<Enter>");
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("saved_answer"), std::string::npos) << run.err;
    EXPECT_TRUE(events(run, "key").empty());
  }
}

TEST(ResponseReview, MoreItemsThanTheListHoldsIsAFault) {
  Scratch scratch;
  std::vector<std::string> records{">"};
  // Two records make a line, and only the first of the two is tested for "<".
  for (int i = 1; i <= 41; ++i) records.push_back("<item " + std::to_string(i));
  records.insert(records.end(), {">>", "end"});
  const Session session = review_session(scratch, records, response);
  const SessionRun run = run_review(session, "");
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.err.find("item 21"), std::string::npos) << run.err;
}

}  // namespace

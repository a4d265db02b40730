// The answer-key quiz end to end: the screen, the letter entry, the key shown
// beside the answers and status_table(12).
#include <gtest/gtest.h>

#include "review_fixture.h"

namespace {

using namespace review_test;

std::vector<std::string> quiz_lesson() {
  std::vector<std::string> records{
      " The customer asks about &3.",  // 1
      " Second record.",               // 2
      ">",                             // 3
      "Stored as is &3",               // 4
      "second stored line",            // 5
      ">",                             // 6
  };
  for (int i = 1; i <= 6; ++i)
    records.insert(records.end(), {"<Item " + std::to_string(i), " text", ">"});
  return records;
}

constexpr std::array<int, 7> item_rows{0, 11, 13, 15, 17, 19, 21};

Session quiz_session(const Scratch& scratch, const std::string& key_set) {
  return review_session(scratch, quiz_lesson(),
                        {"module_arg[1]=2", "module_arg[2]=" + key_set, "subst[3]=Acme",
                         "status_table[10]=1", "status_table[12]=7"});
}

TEST(AnswerKeyQuiz, ShowsTheKeyBesideTheAnswers) {
  Scratch scratch;
  const Session session = quiz_session(scratch, "1");
  // Item 4 takes A or C: C then A gives A. Item 5 is wrong.
  const SessionRun run = run_review(session, "b<Enter>D<Enter>C<Enter>CA<Enter>D<Enter>C<Enter>");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = session.show();

  EXPECT_EQ(session.get("status_table[12]"), "1");
  EXPECT_EQ(cells_at(shown, 2, 1, 80),
            "         Your answers are on the right; the correct answers are on the left.");
  EXPECT_EQ(attribute(shown, 2, 10), 0x0C);
  EXPECT_EQ(cells_at(shown, 3, 1, 80), "");  // the statement is erased
  // The stored block as it is: its first character in column 22, no placeholder filled.
  EXPECT_EQ(cells_at(shown, 5, 22, 40), "Stored as is &3");
  EXPECT_EQ(cells_at(shown, 6, 22, 40), "second stored line");
  EXPECT_EQ(attribute(shown, 5, 22), 0x0F);

  EXPECT_EQ(cells_at(shown, 10, 2, 9), "┌───────╥");
  EXPECT_EQ(cells_at(shown, 10, 77, 2), "─┐");
  EXPECT_EQ(cells_at(shown, 16, 2, 9), "│       ║");
  EXPECT_EQ(cells_at(shown, 16, 78, 1), "│");
  EXPECT_EQ(cells_at(shown, 24, 2, 9), "└───────╨");
  EXPECT_EQ(cells_at(shown, 24, 77, 2), "─┘");

  const std::array<std::string, 7> keys{"", "B", "D", "C", "AC", "E", "C"};
  const std::array<std::string, 7> typed{"", "B", "D", "C", "A", "D", "C"};
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    const int row = item_rows[static_cast<std::size_t>(i)];
    EXPECT_EQ(cells_at(shown, row, 4, 2), keys[static_cast<std::size_t>(i)]);
    EXPECT_EQ(cells_at(shown, row, 7, 1), typed[static_cast<std::size_t>(i)]);
    EXPECT_EQ(cells_at(shown, row, 11, 20),
              " " + std::to_string(i) + ". Item " + std::to_string(i) + " text");
    EXPECT_EQ(attribute(shown, row, 4), 0x0C);
    EXPECT_EQ(attribute(shown, row, 7), 0x09);
    EXPECT_EQ(attribute(shown, row, 12), 0x0C);
  }
  // No closing message in this variant.
  EXPECT_EQ(cells_at(shown, 24, 33, 46).find("Record"), std::string::npos);
  EXPECT_EQ(shown["screen"]["colours"]["foreground"], 15);
  EXPECT_EQ(session.get("prompt_pos"), "2579");
}

TEST(AnswerKeyQuiz, StatusByWrongAnswers) {
  struct Case {
    std::string key_set;
    std::string answers;  // one letter for each of the six items
    std::string status;
  };
  const std::vector<Case> cases{
      {"1", "BDCCEC", "1"},
      {"1", "BDCAEA", "1"},
      {"1", "BDCBEA", "2"},
      // Item 6 of key set 2 has no right letter.
      {"2", "DEACAA", "1"},
      {"2", "DEACBE", "1"},
      {"2", "EEACBE", "2"},
      // Key set 1 only for module_arg(2) exactly "1".
      {" 1", "DEACAA", "1"},
      {"01", "BDCCEC", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key_set + " " + c.answers);
    Scratch scratch;
    const Session session = quiz_session(scratch, c.key_set);
    std::string keys;
    for (const char letter : c.answers) keys += std::string(1, letter) + "<Enter>";
    const SessionRun run = run_review(session, keys);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(session.get("status_table[12]"), c.status);
  }
}

TEST(AnswerKeyQuiz, KeySetTwoShowsNothingForItemSix) {
  Scratch scratch;
  const Session session = quiz_session(scratch, "2");
  const SessionRun run = run_review(session, "D<Enter>E<Enter>A<Enter>C<Enter>A<Enter>B<Enter>");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = session.show();
  EXPECT_EQ(cells_at(shown, 19, 4, 2), "AB");
  EXPECT_EQ(cells_at(shown, 21, 3, 5), "    B");
}

TEST(AnswerKeyQuiz, LetterEntryKeys) {
  struct Case {
    std::string keys;  // for item 1
    std::size_t beeps;
    std::string shown;  // at column 7 while item 2 waits
  };
  const std::vector<Case> cases{
      {"<Enter><BS>b<Enter>", 2, "B"},   // Enter or Backspace before a letter beeps
      {"f1<Esc><F1>e<Enter>", 4, "E"},   // other letters, digits, Escape and extended keys beep
      {"a<BS><Enter>c<Enter>", 1, "C"},  // Backspace erases the letter
      {"abcde<Enter>", 0, "E"},          // each letter replaces the one before
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Scratch scratch;
    const Session session = quiz_session(scratch, "1");
    const SessionRun run = run_review(session, c.keys);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(events(run, "beep").size(), c.beeps);
    const nlohmann::json shown = session.show();
    EXPECT_EQ(cells_at(shown, 11, 7, 1), c.shown);
    EXPECT_EQ(shown["screen"]["cursor"]["row"], 13);
    EXPECT_EQ(shown["screen"]["cursor"]["col"], 7);
    EXPECT_EQ(session.get("status_table[12]"), "7");
  }
}

TEST(AnswerKeyQuiz, MoreItemsThanTheKeyHoldsIsAFault) {
  Scratch scratch;
  std::vector<std::string> records = quiz_lesson();
  records.insert(records.end(), {"<Item 7", " text", ">"});
  const Session session = review_session(scratch, records, {"module_arg[1]=2", "module_arg[2]=1"});
  const SessionRun run = run_review(session, "B<Enter>");
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.err.find("answer key"), std::string::npos) << run.err;
  EXPECT_TRUE(events(run, "key").empty());
}

}  // namespace

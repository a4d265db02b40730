// Reading text blocks into the wide panes.
#include <gtest/gtest.h>

#include "review_fixture.h"

namespace {

using namespace review_test;

// Two records make a line: with an odd count the record that ends the block
// is appended to the last line and reading goes on into the next block.
TEST(ReadText, AnOddBlockRunsIntoTheNextOne) {
  Scratch scratch;
  const Session session =
      review_session(scratch,
                     {" one", " two", " three", ">end of block one", " four", " five", ">", ">>",
                      " closing one", " closing two", " cut here", "next"},
                     {"module_arg[1]=1", "module_arg[2]=1", "last_record=11"});
  const SessionRun run = run_review(session, "");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = session.show();
  EXPECT_EQ(cells_at(shown, 2, 22, 51), "one two");
  EXPECT_EQ(cells_at(shown, 3, 22, 51), "three>end of block one");
  EXPECT_EQ(cells_at(shown, 4, 22, 51), "four five");
  // The closing block stops before last_record.
  EXPECT_EQ(cells_at(shown, 21, 5, 70), "closing one closing two");
  EXPECT_EQ(testsupport::screen_text(shown).find("cut here"), std::string::npos);
}

TEST(ReadText, ABlockThatStartsWithItsEndPrintsNothing) {
  Scratch scratch;
  const Session session =
      review_session(scratch, {">", ">>", ">", "end"}, {"module_arg[1]=1", "module_arg[2]=1"});
  const SessionRun run = run_review(session, "");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = session.show();
  for (const int row : {2, 3, 9, 21}) EXPECT_EQ(cells_at(shown, row, 20, 56), "") << row;
  EXPECT_EQ(session.get("saved_answer[1]"), "");
}

}  // namespace

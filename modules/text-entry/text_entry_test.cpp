// End-to-end runs of text-entry on the 320x200 screen the controller leaves.
#include <gtest/gtest.h>

#include <algorithm>

#include "testsupport/course.h"

namespace {

using namespace testsupport;

// A controller screen and hand-back cells, then the field arguments.
std::vector<std::string> set_up(const std::vector<std::string>& args) {
  // The old texts in subst[8] and subst[9] let a test tell a stored text from an untouched
  // element. prompt_pos starts at a value the hand-back replaces.
  std::vector<std::string> cells = {"screen=graphics", "next_program=done", "exit_pause_mode=3",
                                    "prompt_pos=2201", "subst[8]=old8",     "subst[9]=old9"};
  // The first argument is the number of fields and becomes module_arg[1]; the first field's row,
  // column and width follow in elements 2 to 4.
  for (std::size_t i = 0; i < args.size(); ++i)
    cells.push_back("module_arg[" + std::to_string(i + 1) + "]=" + args[i]);
  return cells;
}

// Columns count from 1 and substr from 0, hence the column - 1. substr counts bytes, so a
// character of several bytes earlier in the row would shift the result.
std::string cells_of(const Session& session, int row, int column, int count) {
  // Rows are UTF-8, but these tests print ASCII only.
  return screen_row(session.show(), row)
      .substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(count));
}

TEST(TextEntry, TwoFieldsBecomeSubstitutionTexts) {
  Scratch scratch;
  Session session(scratch, set_up({"2", "10", "15", "12", "12", "15", "8"}));
  // Each Enter ends one field, and the texts go to subst[8] and subst[9] in the order of the
  // fields.
  const SessionRun run = session.run("text-entry", "Hello<Enter>Bob<Enter>", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(session.get("subst[8]"), "Hello");
  EXPECT_EQ(session.get("subst[9]"), "Bob");
  // The fields stay with their texts, the underscores and the extra cell blank.
  EXPECT_EQ(cells_of(session, 10, 14, 15), " Hello         ");
  // Columns 14 to 24: the cell before the field, its 8 cells at 15 to 22, the extra cell at 23 and
  // one cell beyond.
  EXPECT_EQ(cells_of(session, 12, 14, 11), " Bob       ");
  // The hand-back turns exit_pause_mode into pause_mode and replaces the 2201 in prompt_pos.
  EXPECT_EQ(session.get("pause_mode"), "3");
  EXPECT_EQ(session.get("prompt_pos"), "2539");
  EXPECT_EQ(session.show()["program"]["state"], "handed over");
}

TEST(TextEntry, FieldWhileTypingShowsUnderscoresAndTheCursorCell) {
  Scratch scratch;
  Session session(scratch, set_up({"1", "10", "15", "12"}));
  // The keys end without Enter, so the run stops while the field is still being edited, and the
  // screen shows it half filled. Nothing has been printed over the underscores yet.
  const SessionRun run = session.run("text-entry", "ab");
  ASSERT_EQ(run.status, 3) << run.err;
  // 12 cells and the extra one; the cell under the cursor is drawn in colour 0.
  EXPECT_EQ(cells_of(session, 10, 15, 14), "ab __________ ");
  // 98 is the character code of "b", the last key typed.
  EXPECT_EQ(session.get("key_code"), "98");
  EXPECT_EQ(session.show()["screen"]["colours"]["graphics_text"], 3);
}

// Each case types into one field of 5 cells at row 3, column 2, in a session of its own, and
// checks the text after the trailing blanks are cut.
TEST(TextEntry, StoredTexts) {
  struct Case {
    const char* name;
    const char* keys;
    const char* stored;
  };
  // In the Backspace case three Lefts lead from behind "abc" back to the "a"; Backspace removes
  // it, leaving "bc", and "x" overwrites the "b". In the Tab case the "a" is lost on the extra
  // cell, Left goes back to the fifth cell and "b" lands there behind four blanks.
  const Case cases[] = {
      {"leading blanks stay, trailing ones go", "<Space><Space>ab<Space><Enter>", "  ab"},
      {"a full field keeps every character; the extra cell takes none", "abcdefgh<Enter>", "abcde"},
      {"digits and punctuation are ignored", "a1.b!<Enter>", "ab"},
      {"an empty field is edited again", "<Enter><Space><Space><Enter>x<Enter>", "x"},
      {"insert mode", "bc<Home><Left><Left><Ins>a<Enter>", "abc"},
      {"Backspace at the first place deletes the character there",
       "abc<Left><Left><Left><BS>x<Enter>", "xc"},
      {"Delete closes the gap", "abc<Left><Left><Del><Enter>", "ac"},
      {"Tab stops on the extra cell, which takes no character", "<Tab>a<Left>b<Enter>", "    b"},
  };
  for (const auto& c : cases) {
    Scratch scratch;
    Session session(scratch, set_up({"1", "3", "2", "5"}));
    const SessionRun run = session.run("text-entry", c.keys, {"--stop-at", "done"});
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(session.get("subst[8]"), c.stored) << c.name;
    // One field writes one element; the next keeps its old text.
    EXPECT_EQ(session.get("subst[9]"), "old9") << c.name;
  }
}

// The first Enter leaves the field blank, so the loop in enter_field_texts has to edit it a second
// time before the "x" is stored.
TEST(TextEntry, EmptyFieldIsDrawnAgain) {
  Scratch scratch;
  Session session(scratch, set_up({"1", "3", "2", "5"}));
  const SessionRun run = session.run("text-entry", "<Enter>x<Enter>", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The blank text is printed over the field, then the field of underscores
  // comes back for the second try.
  const std::vector<std::string> field_prints = print_texts_at(run.trace, 3, 2);
  // The search for the underscores starts at this blank text, so the first drawing of the field
  // cannot satisfy it. The drawing is six underscores long: 5 cells and the extra one.
  const auto blank = std::find(field_prints.begin(), field_prints.end(), "     ");
  ASSERT_NE(blank, field_prints.end());
  EXPECT_NE(std::find(blank, field_prints.end(), "______"), field_prints.end());
  EXPECT_EQ(field_prints.back(), "x    ");
}

// An empty argument counts as 0. With no field number from 1 up within the count, the editor is
// never called, but the hand-back still sets prompt_pos.
TEST(TextEntry, NoFieldsHandsBackAtOnce) {
  for (const char* count : {"", "0", "-2"}) {
    Scratch scratch;
    Session session(scratch, set_up({count}));
    const SessionRun run = session.run("text-entry", "", {"--stop-at", "done"});
    ASSERT_EQ(run.status, 0) << count << ": " << run.err;
    EXPECT_EQ(session.get("subst[8]"), "old8");
    EXPECT_TRUE(events(run.trace, "print").empty()) << count;
    EXPECT_EQ(session.get("prompt_pos"), "2539");
  }
}

// All fields are checked before the first is edited. That is why a bad second field also leaves
// the screen and subst[8] untouched, though the first field fits.
TEST(TextEntry, ArgumentsBeyondItsLimitsAreFaults) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {"ten fields", {"10", "1", "1", "3"}, "at most 9"},
      {"the extra cell past column 40", {"1", "5", "36", "5"}, "does not fit"},
      {"a field of width 0", {"1", "5", "3", "0"}, "does not fit"},
      {"row 26", {"1", "26", "3", "4"}, "does not fit"},
      {"a second field that does not fit", {"2", "5", "3", "4", "6", "0", "4"}, "field 2"},
  };
  for (const auto& c : cases) {
    Scratch scratch;
    Session session(scratch, set_up(c.args));
    // The keys would fill two fields, so a fault that failed to come would show up as a stored
    // text.
    const SessionRun run = session.run("text-entry", "abc<Enter>abc<Enter>", {"--stop-at", "done"});
    EXPECT_EQ(run.status, 4) << c.name;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    // Nothing was shown or stored before the fault.
    EXPECT_TRUE(events(run.trace, "print").empty()) << c.name;
    EXPECT_EQ(session.get("subst[8]"), "old8") << c.name;
  }
}

// The largest count allowed: nine fields use the arguments up to element 28, and their texts go to
// nine elements of subst in a row.
TEST(TextEntry, NineFieldsFillSubst8To16) {
  std::vector<std::string> args = {"9"};
  std::string keys;
  for (int n = 1; n <= 9; ++n) {
    // Field n sits in row 2n, from row 2 to row 18, and gets the n-th letter as its text.
    args.insert(args.end(), {std::to_string(n * 2), "3", "4"});
    keys += std::string(1, static_cast<char>('a' + n - 1)) + "<Enter>";
  }
  Scratch scratch;
  Session session(scratch, set_up(args));
  const SessionRun run = session.run("text-entry", keys, {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Field 1 belongs to subst[8], hence the 7 + n; field 9 puts its "i" into subst[16].
  for (int n = 1; n <= 9; ++n)
    EXPECT_EQ(session.get("subst[" + std::to_string(7 + n) + "]"),
              std::string(1, static_cast<char>('a' + n - 1)));
}

}  // namespace

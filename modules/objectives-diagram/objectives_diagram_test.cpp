// End-to-end runs of objectives-diagram: the drawing, the labels, the two text
// blocks and the Space between them.
#include <gtest/gtest.h>

#include "testsupport/course.h"

namespace {

using namespace testsupport;

// Records count from 1, and a record starting with ">" closes a block: here 4 and 6. The first
// character of a text record is not printed, so the "x" and "y" must not show up in the expected
// rows.
const Lesson two_blocks{{"xBlock one A", "xBlock one B", "xBlock one C", ">", "yBlock two A", ">"}};

// Sets the record range and a prompt of 11 characters, chosen through index 2; the tests below
// rely on that length for its start column, 28.
std::vector<std::string> cells(const std::string& first, const std::string& last) {
  return {"first_record=" + first, "last_record=" + last,        "next_program=done",
          "exit_pause_mode=1",     "prompt_list[2]=Press SPACE", "prompt_index=2"};
}

// With first_record equal to last_record the text loop never starts, which leaves the bare drawing
// to be checked and needs no key.
TEST(ObjectivesDiagram, StepsAndFaces) {
  Scratch scratch;
  Session session(scratch, two_blocks, cells("1", "1"));
  const SessionRun run = session.run("objectives-diagram", "", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = session.show();
  EXPECT_EQ(shown["screen"]["mode"], "graphics");
  struct Spot {
    const char* what;
    int x, y;
    char colour;
  };
  // Positions follow from the base point 100,100: the lower block covers x 50 to 200 and y 130 to
  // 170, the upper one x 110 to 260 and y 90 to 130. The background spots near the faces lie just
  // outside slanted edges, so a fill that leaked through an outline would show there.
  const Spot spots[] = {
      {"lower step", 55, 150, '1'},
      {"lower step, bottom right", 199, 170, '1'},
      {"upper step", 250, 110, '2'},
      {"upper step, top left", 111, 91, '2'},
      {"lower top face", 65, 125, '3'},
      {"lower top face, right end", 108, 122, '3'},
      {"upper top face", 200, 85, '3'},
      {"upper top face outline", 270, 80, '3'},
      {"lower right face", 205, 150, '3'},
      {"upper right face", 265, 110, '3'},
      {"left of the lower step", 49, 150, '0'},
      {"above the top faces", 150, 75, '0'},
      {"right of the upper face", 271, 100, '0'},
      {"under the lower right face", 209, 168, '0'},
      {"left of the lower top face", 51, 121, '0'},
  };
  for (const auto& s : spots) EXPECT_EQ(pixel(shown, s.x, s.y), s.colour) << s.what;
  // No text and no labels when first_record is last_record.
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(ascii_cells(shown, row, 1, 40).find_first_not_of(" #"), std::string::npos) << row;
  EXPECT_TRUE(events(run.trace, "print").empty());
  EXPECT_TRUE(events(run.trace, "key").empty());
  EXPECT_EQ(session.get("prompt_pos"), "2539");
  EXPECT_EQ(session.get("pause_mode"), "1");
}

// The only key is refused by the prompt, so the run ends still waiting, with the first block on
// the screen; status 3 is expected for that.
TEST(ObjectivesDiagram, FirstBlockWithItsLabelThenThePrompt) {
  Scratch scratch;
  Session session(scratch, two_blocks, cells("1", "6"));
  const SessionRun run = session.run("objectives-diagram", "x");
  ASSERT_EQ(run.status, 3) << run.err;
  const nlohmann::json shown = session.show();
  EXPECT_EQ(ascii_cells(shown, 1, 1, 13), " Block one A ");
  EXPECT_EQ(ascii_cells(shown, 3, 2, 11), "Block one C");
  const char* label[] = {" Identify and  ", " verify objec- ", " tives & situ- ",
                         " ation factors "};
  // Row 18 is floor(100 / 8 + 3.75) + 2 = 16 + 2, and column 9 is floor(100 / 8 - 6.25) + 3 = 6 +
  // 3.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ascii_cells(shown, 18 + i, 9, 15), label[i]) << i;
  // The label of step 2 is not there yet.
  EXPECT_EQ(ascii_cells(shown, 13, 16, 15), std::string(15, '#'));
  // "x" is not Space: the prompt stays, ending in column 38.
  EXPECT_EQ(ascii_cells(shown, 25, 28, 12), "Press SPACE ");
  EXPECT_EQ(events(run.trace, "key").size(), 1u);
}

// Here "x" is ignored and Space passes the single prompt, so the run reaches its end with both
// labels drawn.
TEST(ObjectivesDiagram, SecondBlockBelowTheKeptRowsOfTheFirst) {
  Scratch scratch;
  Session session(scratch, two_blocks, cells("1", "6"));
  const SessionRun run = session.run("objectives-diagram", "x<Space>", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = session.show();
  // The strip (pixel rows 17 to 69) was cleared; rows 1 and 2 stay.
  EXPECT_EQ(ascii_cells(shown, 1, 2, 11), "Block one A");
  EXPECT_EQ(ascii_cells(shown, 2, 2, 11), "Block one B");
  // Text row 3 held the last line of block one. The second block starts in row 4, so only the
  // clearing of the strip can have emptied it.
  EXPECT_TRUE(all_pixels(shown, 1, 17, 319, 23, '0'));
  EXPECT_EQ(ascii_cells(shown, 4, 1, 13), " Block two A ");
  const char* label[] = {" Restate and   ", " confirm       ", " objectives    "};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ascii_cells(shown, 13 + i, 16, 15), label[i]) << i;
  // The blank fourth line clears its band of the upper step.
  EXPECT_TRUE(all_pixels(shown, 120, 120, 239, 127, '0'));
  // The label starts in column 16, which is pixel 120, so the pixel just left of it still has the
  // colour of the upper step.
  EXPECT_EQ(pixel(shown, 119, 124), '2');
  EXPECT_EQ(ascii_cells(shown, 18, 9, 15), " Identify and  ");
  // The prompt was erased; no prompt after the last block.
  EXPECT_EQ(ascii_cells(shown, 25, 1, 40), std::string(40, ' '));
  // The prompt and the blanks that erase it are both printed at row 25, column 28, so one prompt
  // counts as two prints.
  int prompts = 0;
  for (const auto& print : events(run.trace, "print"))
    if (print["row"] == 25 && print["col"] == 28) ++prompts;
  EXPECT_EQ(prompts, 2);  // shown and erased once
  EXPECT_EQ(session.get("prompt_pos"), "2539");
}

TEST(ObjectivesDiagram, SpaceTypedAheadDoesNotPassThePrompt) {
  Scratch scratch;
  std::vector<std::string> set = cells("1", "6");
  set.insert(set.end(), {"pause_mode=2", "prompt_text=Go", "prompt_pos=2501"});
  Session session(scratch, two_blocks, set);
  // "x" ends the controller's wait; the Space typed with it is dropped before
  // the prompt, which then waits for a Space of its own.
  const SessionRun run = session.run("objectives-diagram", "<ahead>x<Space></ahead>");
  ASSERT_EQ(run.status, 3) << run.err;
  const nlohmann::json shown = session.show();
  // An empty buffer shows that the early Space was thrown away and not merely left unread.
  EXPECT_EQ(shown["keyboard"]["buffered"], "");
  EXPECT_EQ(ascii_cells(shown, 25, 28, 11), "Press SPACE");
  EXPECT_EQ(ascii_cells(shown, 4, 2, 11).find("Block two"), std::string::npos);
}

// An empty first block prints no line but still brings up its label and the prompt. The second
// block starts in row 4 all the same.
TEST(ObjectivesDiagram, BlockThatStartsWithTheEndMarker) {
  Scratch scratch;
  Session session(scratch, Lesson{{">", "yBlock two A", ">"}}, cells("1", "3"));
  const SessionRun run = session.run("objectives-diagram", "<Space>", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = session.show();
  EXPECT_EQ(ascii_cells(shown, 18, 9, 15), " Identify and  ");
  EXPECT_EQ(ascii_cells(shown, 4, 2, 11), "Block two A");
  EXPECT_EQ(ascii_cells(shown, 1, 1, 40), std::string(40, ' '));
}

// Quitting at the start pause skips the drawing, so the screen stays in text mode. The program is
// still handed over, and prompt_pos keeps the 2501 set here, where a full run leaves 2539.
TEST(ObjectivesDiagram, QuitDrawsNothing) {
  Scratch scratch;
  Session session(scratch, two_blocks,
                  {"first_record=1", "last_record=6", "next_program=done", "pause_mode=3",
                   "prompt_text=Go on", "prompt_pos=2501", "exit_pause_mode=1"});
  const SessionRun run = session.run("objectives-diagram", "q", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(session.show()["screen"]["mode"], "text");
  EXPECT_EQ(session.get("quit_flag"), "-1");
  EXPECT_EQ(session.get("pause_mode"), "0");
  EXPECT_EQ(session.get("prompt_pos"), "2501");
  EXPECT_EQ(session.show()["program"]["state"], "handed over");
}

// Two Spaces pass the prompts after blocks one and two; the third block then asks for a label that
// does not exist, and the run must stop with status 4 and a message.
TEST(ObjectivesDiagram, AThirdBlockIsAFault) {
  Scratch scratch;
  Session session(scratch, Lesson{{"a", ">", "b", ">", "c", ">"}}, cells("1", "6"));
  const SessionRun run = session.run("objectives-diagram", "<Space><Space>");
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.err.find("labels for 2 steps"), std::string::npos) << run.err;
}

}  // namespace

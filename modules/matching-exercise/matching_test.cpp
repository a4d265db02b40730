// The matching exercise through `course run`: both screens, the answer
// reading, the judgement and the continue prompt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "testsupport/course.h"

namespace {

using namespace testsupport;
using nlohmann::json;

// Column A: Alpha (2 lines and a blank), Beta, Gamma; column B: One, Two,
// Three; A1 matches B2, A2 B3, A3 B1.
const std::vector<std::string> lesson_records = {
    "Title one", "Title two \xE9.", "1-2,2-3,3-1", ">Alpha", " alpha more", " ", " Beta",
    " ",         " Gamma",          ">One",        " ",      " Two",        " ", " Three",
    "last"};

// last_record matches the 15 lesson records, so a test with other records must set it again.
// pause_mode and prompt_pos start at values that differ from those a finished run leaves, so the
// change can be seen.
std::vector<std::string> settings(const std::string& variant) {
  return {"module_arg[1]=" + variant,
          "module_arg[2]=Col_A",
          "module_arg[3]=B_heading_that_is_longer_than_the_36_columns",
          "first_record=1",
          "last_record=15",
          "prompt_list[1]=Press SPACE",
          "prompt_index=1",
          "pause_mode=1",
          "prompt_text=Go",
          "prompt_pos=2570",
          "exit_pause_mode=2",
          "next_program=done"};
}

// A graphics row with U+FFFD (a cell showing lines, not a character) as "?".
std::string graphics_row(const json& shown, int r) {
  // Code page 437 has one byte per character, so an offset into the result is the screen column
  // minus 1, which the substr calls below rely on.
  return platform::utf8_to_cp437(marked_row(shown, r, "?"));
}

// Uses "80" to get the text screen. scratch must stay declared before session, as members are
// built in that order and session takes it.
struct Wide : ::testing::Test {
  Scratch scratch;
  Session session{scratch, Lesson{lesson_records}, settings("80")};
};

TEST_F(Wide, TheScreenBeforeTheFirstAnswer) {
  // The pause ignores x and ends on Space; the run then stops with status 3 while the first
  // question waits for a key.
  const SessionRun run = session.run("matching-exercise", "x<Space>");
  ASSERT_EQ(run.status, 3) << run.err;
  const json shown = session.show();
  EXPECT_EQ(events(run.trace, "key").size(), 2u);  // the pause wants Space
  EXPECT_EQ(cp437_cells(shown, 1, 21, 40), "Title one" + blanks(31));
  // The code E9 is above 128 and becomes a blank, which with the blank before it makes two before
  // the full stop.
  EXPECT_EQ(cp437_cells(shown, 2, 21, 13), "Title two  . ");
  const std::string lines38(38, '\xC4');
  // A corner, 38 line characters, the middle bar in column 40, 38 more and a corner fill 79
  // columns; column 80 stays blank.
  EXPECT_EQ(cp437_row(shown, 4), "\xDA" + lines38 + "\xD2" + lines38 + "\xBF ");
  EXPECT_EQ(cp437_row(shown, 6), "\xC3" + lines38 + "\xD7" + lines38 + "\xB4 ");
  EXPECT_EQ(cp437_row(shown, 21), "\xC0" + lines38 + "\xD0" + lines38 + "\xD9 ");
  for (const int r : {5, 7, 12, 20}) {
    EXPECT_EQ(cp437_cells(shown, r, 1, 1), "\xB3");
    EXPECT_EQ(cp437_cells(shown, r, 40, 1), "\xBA");
    EXPECT_EQ(cp437_cells(shown, r, 79, 1), "\xB3");
  }
  EXPECT_EQ(attribute(shown, 4, 1), 0x02);
  // Headings: centred in 36 columns ("_" a blank), a longer one cut to 36.
  EXPECT_EQ(cp437_cells(shown, 5, 3, 36), blanks(16) + "Col A" + blanks(15));
  EXPECT_EQ(cp437_cells(shown, 5, 42, 38), "B heading that is longer than the 36 \xB3");
  // Column A item 1 lit (its blank line included), the rest yellow on black.
  EXPECT_EQ(cp437_cells(shown, 8, 3, 10), "Alpha     ");
  EXPECT_EQ(cp437_cells(shown, 9, 3, 10), "alpha more");
  EXPECT_EQ(cp437_cells(shown, 11, 3, 4), "Beta");
  EXPECT_EQ(cp437_cells(shown, 13, 3, 5), "Gamma");
  // In a text attribute the high digit is the background and the low one the text: 2E is yellow on
  // green, 0E yellow on black.
  EXPECT_EQ(attribute(shown, 8, 3), 0x2E);
  // Column 38 is the last of the 36 text columns that start at 3, so this checks that the
  // highlight covers the full width even on the item's blank line.
  EXPECT_EQ(attribute(shown, 10, 38), 0x2E);
  EXPECT_EQ(attribute(shown, 11, 3), 0x0E);
  EXPECT_EQ(cp437_cells(shown, 8, 42, 3), "One");
  EXPECT_EQ(cp437_cells(shown, 12, 42, 5), "Three");
  EXPECT_EQ(cp437_cells(shown, 13, 42, 4), "    ");  // the last record is not shown
  EXPECT_EQ(attribute(shown, 8, 42), 0x0E);
  // The 47 characters must end in column 74, so they start at 74 + 1 - 47 = 28.
  EXPECT_EQ(cp437_cells(shown, 25, 28, 47), "Type a number to match with 1, and press ENTER.");
  EXPECT_EQ(attribute(shown, 25, 28), 0x07);
  EXPECT_EQ(shown["screen"]["cursor"]["row"], 25);
  EXPECT_EQ(shown["screen"]["cursor"]["col"], 76);
  EXPECT_EQ(shown["screen"]["cursor"]["visible"], true);
}

TEST_F(Wide, ARightMatchLightsTheChoice) {
  const SessionRun run = session.run("matching-exercise", "<Space>2<Enter>");
  ASSERT_EQ(run.status, 3) << run.err;
  const json shown = session.show();
  EXPECT_EQ(cp437_cells(shown, 24, 49, 31), "Yes, that is the correct match.");
  EXPECT_EQ(attribute(shown, 24, 49), 0x0F);
  EXPECT_EQ(attribute(shown, 10, 42), 0x2E);  // B2 "Two" and its blank line
  EXPECT_EQ(attribute(shown, 11, 42), 0x2E);
  EXPECT_EQ(attribute(shown, 8, 42), 0x0E);
  // The prompt replaces the question: 41 blanks cover columns 28 to 68, and its 11 characters end
  // in column 79.
  EXPECT_EQ(cp437_cells(shown, 25, 28, 52), blanks(41) + "Press SPACE");
  EXPECT_EQ(attribute(shown, 25, 69), 0x07);
  EXPECT_TRUE(events(run.trace, "delay").empty());
}

TEST_F(Wide, AWrongMatchFlashesTheChoiceAndShowsTheRightOne) {
  SessionRun run = session.run("matching-exercise", "<Space>1<Enter>");
  ASSERT_EQ(run.status, 3) << run.err;
  json shown = session.show();
  ASSERT_EQ(events(run.trace, "delay").size(), 1u);
  // Twice the 1500 that Matching::run puts in delay_count_.
  EXPECT_EQ(events(run.trace, "delay")[0]["steps"], 3000);
  // The choice is shown in yellow on blue during the delay.
  int blue_prints = 0;
  // Each comparison adds 0 or 1; row 8, column 42 is where column B item 1 begins.
  for (const auto& e : events(run.trace, "print")) blue_prints += e["row"] == 8 && e["col"] == 42;
  EXPECT_EQ(blue_prints, 3);  // the first drawing, blue, and back
  EXPECT_EQ(cp437_cells(shown, 24, 53, 27), "The correct match is shown.");
  EXPECT_EQ(attribute(shown, 8, 42), 0x0E);
  EXPECT_EQ(attribute(shown, 10, 42), 0x2E);

  // Only Space goes on: the pair goes back to normal, the feedback goes.
  run = session.run("matching-exercise", "<Space>1<Enter>x<Enter> ");
  // The continue prompt ignores x and Enter; the blank that ends the key string is the Space that
  // goes on to question 2.
  ASSERT_EQ(run.status, 3) << run.err;
  shown = session.show();
  EXPECT_EQ(cp437_cells(shown, 24, 1, 80), blanks(80));
  EXPECT_EQ(attribute(shown, 8, 3), 0x0E);
  EXPECT_EQ(attribute(shown, 10, 42), 0x0E);
  EXPECT_EQ(attribute(shown, 11, 3), 0x2E);
  // The two blanks after the 47 characters reach column 76, so the old echo is gone as well.
  EXPECT_EQ(cp437_cells(shown, 25, 28, 49), "Type a number to match with 2, and press ENTER.  ");
}

TEST_F(Wide, OnlyOneAcceptedDigitFormsTheAnswer) {
  // Enter alone, 7 (above n), 0, a beep; 3 is taken; x beeps and keeps it;
  // Backspace clears it; 2 is taken; 9 beeps; Enter accepts 2.
  const SessionRun run = session.run("matching-exercise", "<Space><Enter>70a3x<BS>29<Enter>");
  ASSERT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(events(run.trace, "beep").size(), 6u);
  const std::vector<std::string> echoes = print_texts_at(run.trace, 25, 76);
  // Rejected keys leave the echo column alone: only 3, the blank from Backspace and 2 are printed
  // there.
  EXPECT_EQ(echoes, (std::vector<std::string>{"3", " ", "2"}));
  EXPECT_EQ(cp437_cells(session.show(), 24, 49, 31), "Yes, that is the correct match.");
}

TEST_F(Wide, TheLastQuestionHandsBackWithItsFeedbackStanding) {
  const SessionRun run =
      session.run("matching-exercise", "<Space>2<Enter> 3<Enter> 2<Enter>", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json shown = session.show();
  int prompts = 0;
  for (const auto& e : events(run.trace, "print")) prompts += e["text"] == "Press SPACE";
  // Three questions give two prompts: the last answer hands back without waiting, which is why no
  // Space follows it in the keys.
  EXPECT_EQ(prompts, 2);
  // A3 matches B1, so the last answer, 2, is wrong.
  EXPECT_EQ(cp437_cells(shown, 24, 53, 27), "The correct match is shown.");
  EXPECT_EQ(attribute(shown, 13, 3), 0x2E);  // A3 stays lit
  EXPECT_EQ(attribute(shown, 8, 42), 0x2E);  // and its match B1
  EXPECT_EQ(session.get("pause_mode"), "2");
  EXPECT_EQ(session.get("prompt_pos"), "2579");
  // These are the colours of the text_colours(7, 0) call that ends Matching::run.
  EXPECT_EQ(shown["screen"]["colours"]["foreground"], 7);
  EXPECT_EQ(shown["screen"]["colours"]["background"], 0);
}

TEST_F(Wide, QuitAtThePauseShowsNothing) {
  session.set({"pause_mode=3"});
  const SessionRun run = session.run("matching-exercise", "q", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Matching::run returns at the pause, before anything is drawn, although the lesson text has
  // been read by then.
  EXPECT_EQ(screen_text(session.show()), "");
  EXPECT_EQ(session.get("quit_flag"), "-1");
  EXPECT_EQ(session.get("pause_mode"), "0");
  EXPECT_EQ(session.get("prompt_pos"), "2570");
}

TEST(MatchingExercise, AColumnShowsTheLinesThatFitAndAHighlightDrawsItsItemInFull) {
  std::vector<std::string> records{"t", "t", "1-1,2-2", ">a1"};
  // With its closing blank, item 1 has 14 lines and takes rows 8 to 21, one past row 20, the last
  // row of the first drawing; a2 therefore belongs on row 22.
  for (int i = 0; i < 12; ++i) records.push_back(" x");
  records.insert(records.end(), {" ", " a2", ">b1", " ", " b2", "end"});
  Scratch scratch;
  Session session(scratch, Lesson{records}, settings("80"));
  session.set({"last_record=" + std::to_string(records.size())});
  const SessionRun run = session.run("matching-exercise", "<Space>1<Enter> ");
  ASSERT_EQ(run.status, 3) << run.err;
  const json shown = session.show();
  EXPECT_EQ(cp437_cells(shown, 20, 3, 2), "x ");
  // Lit, item 1 was drawn in full: its blank last line covers the frame.
  EXPECT_EQ(cp437_cells(shown, 21, 1, 4), "\xC0\xC4  ");
  // a2 lies below the rows of the first drawing and appears only when question 2 lights it.
  EXPECT_EQ(cp437_cells(shown, 22, 3, 3), "a2 ");
  EXPECT_EQ(attribute(shown, 22, 3), 0x2E);
}

TEST(MatchingExercise, OnlyExactly80SelectsTheTextScreen) {
  // The argument is compared as text, so a value that would read as the number 80 still gives the
  // graphics screen.
  for (const std::string variant : {"080", "80 ", ""}) {
    Scratch scratch;
    Session session(scratch, Lesson{lesson_records}, settings(variant));
    const SessionRun run = session.run("matching-exercise");
    ASSERT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(session.show()["screen"]["mode"], "graphics") << "[" << variant << "]";
    EXPECT_EQ(session.get("pause_mode"), "1");  // no pause in this variant
  }
}

// An argument other than "80" gives the graphics screen. It has no pause, so the keys in these
// tests start with the answer.
struct Graphics : ::testing::Test {
  Scratch scratch;
  Session session{scratch, Lesson{lesson_records}, settings("g")};
};

TEST_F(Graphics, TheScreenBeforeTheFirstAnswer) {
  const SessionRun run = session.run("matching-exercise");
  ASSERT_EQ(run.status, 3) << run.err;
  const json shown = session.show();
  EXPECT_EQ(shown["screen"]["colours"]["background"], 1);
  EXPECT_EQ(shown["screen"]["colours"]["palette"], 1);
  // The two boxes and their bars in colour 1.
  for (const auto& [x, y] : {std::pair{1, 1},
                             {319, 90},
                             {160, 1},
                             {160, 90},
                             {160, 3},
                             {1, 93},
                             {319, 189},
                             {160, 189},
                             {160, 95}})
    EXPECT_EQ(pixel(shown, x, y), '1') << x << "," << y;
  // The upper box ends at y 90 and the lower one starts at 93; each has its own middle bar, and
  // none runs through the gap.
  EXPECT_EQ(pixel(shown, 160, 92), '0');
  EXPECT_EQ(graphics_row(shown, 2).substr(2, 5), "Alpha");
  EXPECT_EQ(graphics_row(shown, 14).substr(2, 3), "One");
  EXPECT_EQ(graphics_row(shown, 18).substr(2, 5), "Three");
  EXPECT_EQ(text_colour(shown, 2, 3), '2');  // A1 lit
  EXPECT_EQ(text_colour(shown, 5, 3), '3');
  EXPECT_EQ(text_colour(shown, 14, 3), '3');
  // The 36 characters end in column 37, so they start in column 2; column 39 is left for the echo.
  EXPECT_EQ(graphics_row(shown, 25), " Number to match with 1, press ENTER.   ");
  EXPECT_EQ(text_colour(shown, 25, 2), '3');
  EXPECT_EQ(shown["screen"]["cursor"]["col"], 39);
}

TEST_F(Graphics, FeedbackAndPromptFitTheFortyColumns) {
  SessionRun run = session.run("matching-exercise", "1<Enter>");
  ASSERT_EQ(run.status, 3) << run.err;
  json shown = session.show();
  EXPECT_EQ(graphics_row(shown, 24).substr(12, 27), "The correct match is shown.");
  EXPECT_EQ(text_colour(shown, 24, 13), '3');
  EXPECT_EQ(text_colour(shown, 14, 3), '3');  // the wrong choice back to plain
  EXPECT_EQ(text_colour(shown, 16, 3), '2');  // the match lit
  EXPECT_EQ(graphics_row(shown, 25), blanks(28) + "Press SPACE ");

  run = session.run("matching-exercise", "1<Enter> 3");
  ASSERT_EQ(run.status, 3) << run.err;
  shown = session.show();
  // The feedback is gone and the edge of the lower box is whole again.
  for (int x = 1; x <= 319; x += 6) EXPECT_EQ(pixel(shown, x, 189), '1') << x;
  // Text row 24 covers y 184 to 191 and so crosses the box edge at 189: removing the feedback must
  // also leave that edge and the sides drawn.
  EXPECT_EQ(pixel(shown, 1, 185), '1');
  EXPECT_EQ(pixel(shown, 100, 186), '0');
  EXPECT_EQ(text_colour(shown, 2, 3), '3');
  EXPECT_EQ(text_colour(shown, 5, 3), '2');  // A2 lit
  EXPECT_EQ(graphics_row(shown, 25).substr(1, 22), "Number to match with 2");
  EXPECT_EQ(graphics_row(shown, 25).substr(38, 1), "3");  // the echo
}

TEST_F(Graphics, HandsBackWithTheScreenAsItStands) {
  const SessionRun run =
      session.run("matching-exercise", "2<Enter> 3<Enter> 1<Enter>", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json shown = session.show();
  EXPECT_EQ(graphics_row(shown, 24).substr(8, 31), "Yes, that is the correct match.");
  EXPECT_EQ(shown["screen"]["mode"], "graphics");
  // The closing text_colours(7, 0) leaves background 1 and text colour 3 here, unlike the text
  // screen, which ends with 7 on 0.
  EXPECT_EQ(shown["screen"]["colours"]["background"], 1);
  EXPECT_EQ(shown["screen"]["colours"]["graphics_text"], 3);
  EXPECT_EQ(session.get("pause_mode"), "2");
  EXPECT_EQ(session.get("prompt_pos"), "2579");
}

}  // namespace

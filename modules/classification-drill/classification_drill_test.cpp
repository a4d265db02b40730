// The classification drill, run through `course run` on small lesson texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/course.h"

namespace {

using namespace testsupport;

// The six text blocks of a drill, each ended by a ">" record.
struct DrillText {
  std::vector<std::string> intro{"Intro 1", "Intro 2",  "Intro 3",     "Intro 4",   "Intro 5",
                                 "Intro 6", "V vision", "S situation", "C concern", "N neither"};
  std::vector<std::string> statements{" Statement one",   "<", " Statement two",  "<",
                                      " Statement three", "<", " Statement four", "<",
                                      " Statement five",  "<", " Statement six"};
  std::vector<std::vector<std::string>> feedback{
      {"Feedback C"}, {"Feedback V"}, {"Feedback N"}, {"Feedback S"}};

  std::vector<std::string> records() const {
    std::vector<std::string> out = intro;
    out.push_back(">");
    out.insert(out.end(), statements.begin(), statements.end());
    out.push_back(">");
    for (const auto& block : feedback) {
      out.insert(out.end(), block.begin(), block.end());
      out.push_back(">");
    }
    return out;
  }
};

std::vector<std::string> drill_cells(std::size_t records) {
  return {"first_record=1",
          "last_record=" + std::to_string(records),
          "prompt_list[2]=Press SPACE",
          "prompt_index=2",
          "exit_pause_mode=1",
          "pause_mode_add=2",
          "next_program=done"};
}

struct Drill {
  Scratch scratch;
  Session session;
  explicit Drill(const DrillText& text = {}, const std::vector<std::string>& extra = {})
      : session(scratch, Lesson{text.records()}, drill_cells(text.records().size())) {
    if (!extra.empty()) session.set(extra);
  }
  SessionRun run(const std::string& keys) const {
    return session.run("classification-drill", keys, {"--stop-at", "done"});
  }
};

std::vector<std::string> printed_texts(const SessionRun& run, int column) {
  std::vector<std::string> texts;
  for (const auto& event : events(run.trace, "print"))
    if (event["col"] == column && event["row"] >= 18 && event["row"] <= 24)
      texts.push_back(event["text"].get<std::string>());
  return texts;
}

TEST(ClassificationDrill, SixStatementsJudgedAgainstTheKeyAndHandedBack) {
  const Drill drill;
  // C, V, N, S, N are right; the last statement (V) gets a C.
  const SessionRun run = drill.run(
      "c<Enter><Space>v<Enter><Space>n<Enter><Space>S<Enter><Space>n<Enter><Space>c<Enter>");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(drill.session.get("pause_mode"), "3");
  EXPECT_EQ(drill.session.get("prompt_pos"), "2539");
  EXPECT_EQ(drill.session.get("key_code"), "13");
  EXPECT_EQ(events(run.trace, "beep").size(), 0u);

  // Each statement shows the block of its own category, whatever was typed.
  std::vector<std::string> feedback;
  for (const auto& text : printed_texts(run, 7)) feedback.push_back(trimmed(text));
  EXPECT_EQ(feedback, (std::vector<std::string>{"Feedback C", "Feedback V", "Feedback N",
                                                "Feedback S", "Feedback N", "Feedback V"}));
  EXPECT_EQ(printed_texts(run, 8).size(), 5u);  // "That's correct!" five times

  // The last screen stays: the sixth statement, its explanation from row 18
  // and the chosen category C still in colour 1; the prompt row is blank.
  const nlohmann::json shown = drill.session.show();
  EXPECT_EQ(shown["screen"]["mode"], "graphics");
  EXPECT_EQ(marked_row(shown, 2).substr(6, 7), "Intro 1");
  EXPECT_EQ(marked_row(shown, 13).substr(2, 14), " Statement six");
  EXPECT_EQ(marked_row(shown, 18).substr(6, 10), "Feedback V");
  EXPECT_EQ(trimmed(marked_row(shown, 25)), "");
  EXPECT_EQ(text_colour(shown, 10, 7), '1');
  EXPECT_EQ(text_colour(shown, 9, 7), '3');
  EXPECT_EQ(text_colour(shown, 18, 7), '1');
  EXPECT_EQ(shown["screen"]["colours"]["graphics_text"], 3);
  EXPECT_EQ(shown["program"]["state"], "handed over");
}

struct AnswerCase {
  const char* keys;
  std::size_t beeps;
  bool correct;     // statement one is a C
  int highlighted;  // the row of the chosen category
};

TEST(ClassificationDrill, AnswerKeysBeforeEnter) {
  const AnswerCase cases[] = {
      {"<Enter>c<Enter>", 1, true, 10},        // Enter alone only beeps
      {"sc<Enter>", 0, true, 10},              // the later letter replaces the earlier
      {"s<BS><Enter>s<Enter>", 1, false, 9},   // Enter after Backspace beeps
      {"x<Left>1<Esc>V<Enter>", 4, false, 8},  // every other key beeps
      {"<Del><Enter>c<Enter>", 2, true, 10},   // an extended key is one key, never an S
      {"N<Enter>", 0, false, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const Drill drill;
    const SessionRun run = drill.run(c.keys);  // stops at the continue prompt
    ASSERT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(events(run.trace, "beep").size(), c.beeps);
    const nlohmann::json shown = drill.session.show();
    EXPECT_EQ(marked_row(shown, 18).substr(7, 15) == "That's correct!", c.correct);
    EXPECT_EQ(marked_row(shown, c.correct ? 19 : 18).substr(6, 10), "Feedback C");
    for (int row = 8; row <= 11; ++row)
      EXPECT_EQ(text_colour(shown, row, 7), row == c.highlighted ? '1' : '3') << row;
    EXPECT_EQ(trimmed(marked_row(shown, 25)), std::string(28, ' ') + "Press SPACE");
  }
}

TEST(ClassificationDrill, TheTypedLetterShowsAsTypedAndCountsInCapitals) {
  const Drill drill;
  const SessionRun run = drill.run("sc");
  ASSERT_EQ(run.status, 3) << run.err;
  const nlohmann::json shown = drill.session.show();
  EXPECT_EQ(marked_row(shown, 25).substr(3, 32), "Type V,S,C or N and Press ENTER.");
  EXPECT_EQ(marked_row(shown, 25).substr(37, 1), "c");
  EXPECT_EQ(drill.session.get("key_code"), "67");
}

TEST(ClassificationDrill, SpaceClearsTheStatementAreaAndKeysTypedAheadAreDropped) {
  const Drill drill;
  // The "x" typed with the Space waits in the buffer and is dropped before
  // the next answer prompt: no beep. "q" at the continue prompt does nothing.
  const SessionRun run = drill.run("c<Enter>q<ahead><Space>x</ahead>");
  ASSERT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(events(run.trace, "beep").size(), 0u);
  const nlohmann::json shown = drill.session.show();
  EXPECT_EQ(marked_row(shown, 13).substr(2, 14), " Statement two");
  EXPECT_EQ(trimmed(marked_row(shown, 18)), "#");  // only the frame is left
  EXPECT_EQ(trimmed(marked_row(shown, 19)), "#");
  EXPECT_EQ(marked_row(shown, 7).substr(6, 7), "Intro 6");
  EXPECT_EQ(text_colour(shown, 10, 7), '3');  // the chosen category back in colour 3
  const auto& pixels = shown["screen"]["pixels"];
  EXPECT_EQ(pixels[150].get<std::string>().substr(0, 12), "030300000000");
  EXPECT_EQ(pixels[191].get<std::string>().substr(0, 12), "030300000000");
  EXPECT_EQ(pixels[1].get<std::string>().substr(1, 319), std::string(319, '3'));
}

TEST(ClassificationDrill, ScreenColours) {
  struct ColourCase {
    std::vector<std::string> cells;
    int background;
    int palette;
  };
  const ColourCase cases[] = {
      {{}, 3, 0},  // the fixed colours: background 19 is cyan with the intensity bit
      {{"colour_override_a=1", "colour_table[15]=5", "colour_table[0]=1"}, 5, 1},
      {{"colour_override_b=0.6", "colour_table[15]=2", "colour_table[0]=0"}, 2, 0},
      {{"colour_override_a=0.4", "colour_table[15]=5", "colour_table[0]=1"}, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.cells));
    const Drill drill({}, c.cells);
    ASSERT_EQ(drill.run("").status, 3);
    EXPECT_EQ(drill.session.get("key_code"), "5");  // the loading counter, before any key
    const nlohmann::json shown = drill.session.show();
    const auto& colours = shown["screen"]["colours"];
    EXPECT_EQ(colours["background"], c.background);
    EXPECT_EQ(colours["palette"], c.palette);
  }
}

TEST(ClassificationDrill, QuitAtTheStartPauseDrawsNothing) {
  const Drill drill({}, {"pause_mode=3", "prompt_text=Press SPACE", "prompt_pos=2570"});
  const SessionRun run = drill.run("q");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(drill.session.get("quit_flag"), "-1");
  EXPECT_EQ(drill.session.get("pause_mode"), "0");
  EXPECT_EQ(drill.session.get("prompt_pos"), "2570");
  const nlohmann::json shown = drill.session.show();
  EXPECT_EQ(shown["screen"]["mode"], "text");
  EXPECT_EQ(screen_text(shown), "");
}

TEST(ClassificationDrill, TextsBeyondTheDrillsListsAreFaults) {
  struct FaultCase {
    const char* name;
    DrillText text;
    const char* keys;
    const char* message;
  };
  DrillText long_feedback;
  long_feedback.feedback[0] = {"1", "2", "3", "4", "5", "6", "7"};
  DrillText long_statements;
  long_statements.statements = std::vector<std::string>(31, " Statement line");
  DrillText run_out;  // two groups of 13 lines, then a third that reaches line 30
  run_out.statements = std::vector<std::string>(13, " a");
  run_out.statements.push_back("<");
  run_out.statements.insert(run_out.statements.end(), 13, " b");
  run_out.statements.insert(run_out.statements.end(), {"<", " c", " c"});
  DrillText short_intro;
  short_intro.intro = {"Intro", "V S C N"};
  const FaultCase cases[] = {
      {"feedback", long_feedback, "", "feedback: block 1 has 7 lines, more than the 6"},
      {"statements", long_statements, "", "statements: text block 2 folds to 31 lines"},
      {"pointer", run_out, "c<Enter><Space>v<Enter><Space>",
       "statements: line 31 is beyond the 30 lines"},
      {"intro", short_intro, "", "introduction: text block 1 has 2 lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Drill drill(c.text);
    const SessionRun run = drill.run(c.keys);
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find(std::string("classification-drill: ") + c.message), std::string::npos)
        << run.err;
  }
}

TEST(ClassificationDrill, StatementsFoldToTheirPaneAndAnEmptyGroupStillTakesAnAnswer) {
  DrillText text;
  // The first statement folds at column 36 with its rest indented to column 5;
  // the second group starts with a "<" line and shows nothing.
  text.statements = {"xThe customer said the old copier is ok",
                     "<",
                     "<",
                     " Two",
                     "<",
                     " Three",
                     "<",
                     " Four",
                     "<",
                     " Five"};
  const Drill drill(text);
  const SessionRun run = drill.run("c<Enter><Space>");
  ASSERT_EQ(run.status, 3) << run.err;
  std::vector<std::string> statement_rows;
  for (const auto& event : events(run.trace, "print"))
    if (event["col"] == 3) statement_rows.push_back(event["text"].get<std::string>());
  EXPECT_EQ(statement_rows,
            (std::vector<std::string>{"xThe customer said the old copier", "     is ok"}));
  const nlohmann::json shown = drill.session.show();
  EXPECT_EQ(marked_row(shown, 25).substr(3, 32), "Type V,S,C or N and Press ENTER.");
  EXPECT_EQ(trimmed(marked_row(shown, 13)), "#");
}

TEST(ClassificationDrill, OnlyTheStatementsAndTheFourthFeedbackBlockAreFilledAndFolded) {
  DrillText text;
  text.intro[0] = "Intro &6";
  // Feedback blocks 1 to 3 are shown as read, cut to 33; block 4 gets its
  // placeholder filled and is folded to 32 columns.
  text.feedback[0] = {"C for &6: 1234567890123456789012345678"};
  text.feedback[3] = {"S for &6, who talks about the situation"};
  text.statements[0] = " &6 said so";
  const Drill drill(text, {"subst[6]=her"});
  const SessionRun run = drill.run("c<Enter><Space>v<Enter><Space>n<Enter><Space>s<Enter><Space>");
  ASSERT_EQ(run.status, 3) << run.err;
  std::vector<std::string> feedback;
  for (const auto& t : printed_texts(run, 7)) feedback.push_back(trimmed(t));
  EXPECT_EQ(feedback, (std::vector<std::string>{"C for &6: 12345678901234567890123", "Feedback V",
                                                "Feedback N", "S for her, who talks about the",
                                                " situation"}));
  std::vector<std::string> first_rows;
  for (const auto& event : events(run.trace, "print"))
    if ((event["col"] == 7 && event["row"] == 2) || (event["col"] == 3 && event["row"] == 13))
      first_rows.push_back(trimmed(event["text"].get<std::string>()));
  ASSERT_GE(first_rows.size(), 2u);
  EXPECT_EQ(first_rows[0], "Intro &6");
  EXPECT_EQ(first_rows[1], " her said so");
}

}  // namespace

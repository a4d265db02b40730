#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/course.h"

namespace {

using namespace testsupport;

// Three words: 1 across COW and 1 down CAT share their first cell, 2 across
// TEN starts halfway down CAT.
const std::vector<std::string> puzzle_text = {" COW",
                                              " A",
                                              " TEN",
                                              ">",
                                              "Farm animal that",
                                              "gives milk",
                                              "*COW",
                                              "Number after nine",
                                              "*TEN",
                                              "Pet that purrs",
                                              "*CAT"};

std::vector<std::string> settings(std::size_t records) {
  return {"first_record=1",      "last_record=" + std::to_string(records),
          "pause_mode=1",        "prompt_text=Press SPACE",
          "prompt_pos=2570",     "screen@25,70=Press SPACE",
          "colour_table[2]=2",   "colour_table[6]=6",
          "colour_table[14]=14", "exit_pause_mode=3",
          "next_program=done"};
}

// A row as the screen shows it: texts at their columns, blanks between,
// trailing blanks dropped (UTF-8, one code point a cell).
std::string row_of(const std::vector<std::pair<int, std::string>>& texts) {
  std::string row;
  int column = 1;
  for (const auto& [at, text] : texts) {
    for (; column < at; ++column) row += ' ';
    row += text;
    for (const char c : text)
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
  }
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

std::string trimmed_row(const nlohmann::json& shown, int row) {
  return trimmed(screen_row(shown, row));
}

class Crossword : public ::testing::Test {
 protected:
  Session make(const std::vector<std::string>& records = puzzle_text,
               const std::vector<std::string>& extra = {}) {
    std::vector<std::string> set = settings(records.size());
    set.insert(set.end(), extra.begin(), extra.end());
    return Session(scratch, Lesson{records}, set);
  }
  SessionRun play(const Session& session, const std::string& keys) {
    return session.run("crossword-puzzle", keys, {"--stop-at", "done"});
  }
  Scratch scratch;
};

TEST_F(Crossword, DrawsTheGridNumbersAndClueListAfterThePause) {
  const Session session = make();
  const SessionRun run = play(session, "<Space>");
  ASSERT_EQ(run.status, 3) << run.err;
  const nlohmann::json shown = session.show();
  const std::vector<std::string> expected = {
      row_of({{3, "1─┬─┬─┐"}}),
      row_of({{3, "│ │ │ │"}, {40, "ACROSS"}}),
      row_of({{3, "├─┼─┴─┘"}, {46, "1Farm animal that"}}),
      row_of({{3, "│ │"}, {47, "gives milk"}}),
      row_of({{3, "2─┼─┬─┐"}, {46, "2Number after nine"}}),
      row_of({{3, "│ │ │ │"}, {42, "DOWN"}}),
      row_of({{3, "└─┴─┴─┘"}, {46, "1Pet that purrs"}}),
  };
  for (int r = 1; r <= 7; ++r) EXPECT_EQ(trimmed_row(shown, r), expected[r - 1]) << "row " << r;
  for (int r = 8; r <= 23; ++r) EXPECT_EQ(trimmed_row(shown, r), "") << "row " << r;
  EXPECT_EQ(trimmed_row(shown, 24),
            "Type A for Across, D for Down, then press ENTER, or Space Bar continues.");
  EXPECT_EQ(trimmed_row(shown, 25), "");  // the controller's prompt is erased
  EXPECT_EQ(shown["screen"]["cursor"]["row"], 24);
  EXPECT_EQ(shown["screen"]["cursor"]["col"], 73);
  EXPECT_EQ(shown["screen"]["cursor"]["visible"], true);
  EXPECT_EQ(shown["screen"]["cursor"]["start"], 7);
  EXPECT_EQ(shown["screen"]["cursor"]["stop"], 7);

  // Grid and prompts in colour_table(2), numbers and clue list in (6).
  EXPECT_EQ(attribute_hex(shown, 1, 4), "02");
  EXPECT_EQ(attribute_hex(shown, 1, 3), "06");
  EXPECT_EQ(attribute_hex(shown, 5, 3), "06");
  EXPECT_EQ(attribute_hex(shown, 2, 40), "06");
  EXPECT_EQ(attribute_hex(shown, 3, 50), "06");
  EXPECT_EQ(attribute_hex(shown, 24, 1), "02");

  // Nothing is printed before the key of the pause but the erased prompt.
  std::size_t first_key = run.trace.size();
  for (std::size_t i = 0; i < run.trace.size(); ++i)
    if (run.trace[i]["event"] == "key") {
      first_key = i;
      break;
    }
  for (std::size_t i = 0; i < first_key; ++i) EXPECT_NE(run.trace[i]["event"], "print");
}

TEST_F(Crossword, TheDirectionPrompt) {
  struct Case {
    const char* keys;
    const char* echo;   // the character at row 24, column 73
    const char* row25;  // trailing blanks dropped
    double key_code;
  };
  const char* across = "Type the number that corresponds to the ACROSS column.";
  const Case cases[] = {
      {"<Space>a", "A", "", 65},
      {"<Space>a<Enter>", "A", across, 65},
      {"<ahead><Space>zz</ahead>", " ", "", 0},  // keys typed ahead are dropped
      {"<Space>Az", "A", "", 65},         // keys other than Enter and Backspace are passed over
      {"<Space>A<BS>", " ", "", 65},      // Backspace takes the letter back
      {"<Space>x<Enter>", " ", "", 88},   // neither A nor D: erased after Enter
      {"<Space><F1>", ";", "", 59},       // the NUL of an extended key is passed over
      {"<Space><Tab>", " ", "", 9},       // control keys are not shown
      {"<Space>D<Enter>2", " ", "", 68},  // 2 is only an across number: back to the prompt
      {"<Space>A<Enter>9", " ", "", 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const Session session = make();
    const SessionRun run = play(session, c.keys);
    ASSERT_EQ(run.status, 3) << run.err;
    const nlohmann::json shown = session.show();
    EXPECT_EQ(screen_row(shown, 24).substr(0, 73),
              "Type A for Across, D for Down, then press ENTER, or Space Bar continues." +
                  std::string(c.echo));
    EXPECT_EQ(trimmed_row(shown, 25), c.row25);
    EXPECT_EQ(std::stod(session.get("key_code")), c.key_code);
  }
}

TEST_F(Crossword, TheAnswerEntryField) {
  struct Case {
    const char* keys;  // after "1 across" is chosen; the word is three letters
    const char* field;
    const char* attrs;  // of the three field cells
    int cursor_col;
    std::size_t beeps;
  };
  const Case cases[] = {
      {"", "___", "060606", 43, 0},
      {"co", "CO_", "606006", 45, 0},             // typed letters in reverse colours, capitals
      {"c<BS>", "___", "060606", 43, 0},          // Backspace puts the underscore back
      {"<BS>", "___", "060606", 43, 1},           // nothing to take back: a beep
      {"cowx", "COW", "606060", 46, 1},           // the field is full: a beep
      {"1 <Tab><Esc>{", "___", "060606", 43, 5},  // each refused code beeps, "{" (123) too
      {"[`", "[`_", "606006", 45, 0},             // codes 91 to 96 are taken as typed
      {"<Left>", "K__", "600606", 44, 1},         // the scan code of an extended key is a letter
      {"<Enter>", "___", "060606", 43, 1},        // an empty entry is refused and asked again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const Session session = make();
    const SessionRun run = play(session, std::string("<Space>A<Enter>1") + c.keys);
    ASSERT_EQ(run.status, 3) << run.err;
    const nlohmann::json shown = session.show();
    EXPECT_EQ(screen_row(shown, 24).substr(0, 45),
              std::string("Type the corresponding word for 1 ACROSS: ") + c.field);
    EXPECT_EQ(
        attribute_hex(shown, 24, 43) + attribute_hex(shown, 24, 44) + attribute_hex(shown, 24, 45),
        c.attrs);
    EXPECT_EQ(shown["screen"]["cursor"]["col"], c.cursor_col);
    EXPECT_EQ(shown["screen"]["cursor"]["visible"], true);
    EXPECT_EQ(shown["screen"]["cursor"]["start"], 0);
    EXPECT_EQ(shown["screen"]["cursor"]["stop"], 7);
    EXPECT_EQ(events(run.trace, "beep").size(), c.beeps);
  }
}

TEST_F(Crossword, AShortWordIsPaddedAndGetsASecondTry) {
  const Session session = make();
  const SessionRun run = play(session, "<Space>A<Enter>1c<Enter>");
  ASSERT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(session.get("scratch_word"), "COW");
  EXPECT_EQ(print_texts_at(run.trace, 25, 40), std::vector<std::string>{"Incorrect, try again."});
  // The letter typed, then the padded word over the field in normal colours;
  // the second try starts on a fresh field with answer_line(1) emptied.
  EXPECT_EQ(print_texts_at(run.trace, 24, 43),
            (std::vector<std::string>{"___", "C", "C  ", "___"}));
  const nlohmann::json shown = session.show();
  EXPECT_EQ(trimmed_row(shown, 24), "Type the corresponding word for 1 ACROSS: ___");
  EXPECT_EQ(trimmed_row(shown, 25), "");
  EXPECT_EQ(session.get("answer_line[1]"), "");

  const Session second = make();
  ASSERT_EQ(play(second, "<Space>A<Enter>1c<Enter>co<Enter>").status, 3);
  EXPECT_EQ(second.get("answer_line[1]"), "CO ");
  EXPECT_EQ(second.get("answer_line[2]"), "");
}

TEST_F(Crossword, RightWrongAndGivenUpWordsThenSpaceFillsTheRest) {
  const Session session = make();
  const SessionRun run =
      play(session, "<Space>A<Enter>1cow<Enter>D<Enter>1dog<Enter>cab<Enter><Space>");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = session.show();
  EXPECT_EQ(print_texts_at(run.trace, 25, 40),
            (std::vector<std::string>{"Your answer is correct!", "Incorrect, try again.",
                                      "The correct answer is ..."}));
  // The down word is asked with its own prompts; its field follows the
  // shorter prompt, from column 41.
  const auto printed = [&](int row, int column, const std::string& text) {
    const std::vector<std::string> texts = print_texts_at(run.trace, row, column);
    return std::count(texts.begin(), texts.end(), text);
  };
  EXPECT_EQ(printed(25, 1, "Type the number that corresponds to the DOWN column."), 1);
  EXPECT_EQ(printed(24, 1, "Type the corresponding word for 1 DOWN: "), 2);
  EXPECT_EQ(printed(24, 41, "___"), 2);
  EXPECT_EQ(printed(24, 41, "CAB"), 1);
  EXPECT_EQ(events(run.trace, "delay").size(), 3u);
  for (const auto& delay : events(run.trace, "delay")) EXPECT_EQ(delay["steps"], 500);

  // Every word stands in the grid in colour_table(14).
  EXPECT_EQ(trimmed_row(shown, 2), row_of({{3, "│C│O│W│"}, {40, "ACROSS"}}));
  EXPECT_EQ(trimmed_row(shown, 4), row_of({{3, "│A│"}, {47, "gives milk"}}));
  EXPECT_EQ(trimmed_row(shown, 6), row_of({{3, "│T│E│N│"}, {42, "DOWN"}}));
  for (const int col : {4, 6, 8}) EXPECT_EQ(attribute_hex(shown, 6, col), "0e");
  EXPECT_EQ(trimmed_row(shown, 24), "");
  EXPECT_EQ(trimmed_row(shown, 25), "");

  // Space filled the answers in the order of the answer lines: CAT came last.
  EXPECT_EQ(session.get("scratch_word"), "CAT");
  EXPECT_EQ(session.get("answer_line[1]"), "CAB");
  EXPECT_EQ(session.get("pause_mode"), "3");
  EXPECT_EQ(session.get("prompt_pos"), "2579");
  EXPECT_EQ(shown["screen"]["colours"]["foreground"], 14);
  EXPECT_EQ(shown["program"]["state"], "handed over");
}

TEST_F(Crossword, SpaceFirstFillsEveryAnswerAndEnds) {
  const Session session = make();
  const SessionRun run = play(session, "<Space><Space>");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> letters;
  for (const auto& e : events(run.trace, "print"))
    if (e["row"].get<int>() % 2 == 0 && e["row"].get<int>() <= 6 && e["col"].get<int>() > 1 &&
        e["col"].get<int>() < 40)
      letters.push_back(e["text"]);
  // Answer order: COW, TEN (2 across), CAT (1 down).
  EXPECT_EQ(letters, (std::vector<std::string>{"C", "O", "W", "T", "E", "N", "C", "A", "T"}));
  EXPECT_EQ(screen_text(session.show()).find("Type"), std::string::npos);
}

TEST_F(Crossword, TenFillsEndThePlayEvenOfTheSameWord) {
  const Session session = make();
  std::string keys = "<Space>";
  for (int i = 0; i < 10; ++i) keys += "A<Enter>2ten<Enter>";
  const SessionRun run = play(session, keys);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(print_texts_at(run.trace, 25, 40).size(), 10u);
  const nlohmann::json shown = session.show();
  EXPECT_EQ(trimmed_row(shown, 24), "");
  EXPECT_EQ(trimmed_row(shown, 25), "");
  EXPECT_EQ(trimmed_row(shown, 6), row_of({{3, "│T│E│N│"}, {42, "DOWN"}}));
  EXPECT_EQ(trimmed_row(shown, 2), row_of({{3, "│ │ │ │"}, {40, "ACROSS"}}));
  EXPECT_EQ(shown["program"]["state"], "handed over");

  // Nine fills leave the play waiting at the direction prompt.
  const Session nine = make();
  keys = "<Space>";
  for (int i = 0; i < 9; ++i) keys += "A<Enter>2ten<Enter>";
  EXPECT_EQ(play(nine, keys).status, 3);
}

TEST_F(Crossword, QuitAtThePauseShowsNothing) {
  const Session session = make(puzzle_text, {"pause_mode=3", "colour_table[14]=9"});
  const SessionRun run = play(session, "q");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = session.show();
  EXPECT_EQ(screen_text(shown), "");
  EXPECT_EQ(session.get("pause_mode"), "0");
  EXPECT_EQ(session.get("prompt_pos"), "2570");
  EXPECT_EQ(shown["screen"]["colours"]["foreground"], 7);
}

// Outside the format: a fault before the pause, with nothing read or shown.
TEST_F(Crossword, APuzzleTextOutsideTheFormatIsAFaultBeforeThePause) {
  std::vector<std::string> twelve_rows(12, " X");
  twelve_rows.push_back(">");
  std::vector<std::string> long_text = puzzle_text;
  long_text.resize(51, "more clue text");
  std::vector<std::string> long_list = puzzle_text;
  long_list.insert(long_list.begin() + 5, 17, "more clue text");
  std::vector<std::string> eleven_answers = puzzle_text;
  for (int i = 0; i < 8; ++i) eleven_answers.push_back("*EXTRA");
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{" COW", "Clue", "*COW"}, "no separator record"},
      {{">", "Clue", "*COW"}, "no grid rows before the separator, record 1"},
      {twelve_rows, "12 grid rows before the separator"},
      {long_text, "records 1 to 51 are 51 records"},
      {{"                   X", ">", "Clue", "*X"},
       "grid row 1 (record 1) has a letter in column 20"},
      {{" COW", ">", "Clue", ">", "*COW"}, "record 4 is a second separator"},
      {{" X X X X X", "", " X X X X X", ">"}, "would be word number 10"},
      {eleven_answers, "record 19 is answer line 11"},
      {{" COW", ">", "Clue", "* COW"}, "answer 1 (record 4) has no word"},
      {{" COW", ">", "Clue", "*COW", "Clue", "*CAT"}, "2 answer lines for 1 numbered words"},
      {long_list, "the clue list reaches row 24"},
  };
  for (const auto& [records, message] : cases) {
    SCOPED_TRACE(message);
    const Session session = make(records);
    const SessionRun run = play(session, "<Space>");
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_TRUE(events(run.trace, "key").empty());
    EXPECT_TRUE(events(run.trace, "print").empty());
    EXPECT_EQ(trimmed_row(session.show(), 25), row_of({{70, "Press SPACE"}}));
  }
}

}  // namespace

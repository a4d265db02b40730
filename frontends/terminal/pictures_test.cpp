// The 320x200 screen in a real terminal (tmux): thin lines of the lesson
// programs' pictures keep their colours, and a larger terminal gets the
// screen centred and a finer picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/terminal/tmux_pane.h"
#include "testsupport/course.h"

namespace {

using namespace testsupport;
using namespace frontends::terminal::testing;
using frontends::terminal::Forty;

// A program stopped at its first prompt over a picture drawn with 1-pixel lines.
struct PictureCase {
  const char* name;
  const char* program;
  std::vector<std::string> records;
  std::vector<std::string> cells;
};

void PrintTo(const PictureCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<std::string> with_records(std::vector<std::string> cells, std::size_t records) {
  cells.push_back("first_record=1");
  cells.push_back("last_record=" + std::to_string(records));
  cells.push_back("next_program=");
  return cells;
}

const std::vector<PictureCase>& picture_cases() {
  static const std::vector<PictureCase> cases = {
      // A speech balloon (a box of colour 1) with its tail of two thin lines.
      {"balloon",
       "picture-response",
       {">abc", ">second"},
       {"module_arg[1]=1", "prompt_list[2]=Press SPACE", "prompt_index=2", "exit_pause_mode=1"}},
      // The drill's double frame of 1-pixel lines in colour 3 (brown).
      {"drill_frame",
       "classification-drill",
       {"Intro 1",   "Intro 2",         "Intro 3",  "Intro 4",
        "Intro 5",   "Intro 6",         "V vision", "S situation",
        "C concern", "N neither",       ">",        " Statement one",
        "<",         " Statement two",  "<",        " Statement three",
        "<",         " Statement four", "<",        " Statement five",
        "<",         " Statement six",  ">",        "Feedback C",
        ">",         "Feedback V",      ">",        "Feedback N",
        ">",         "Feedback S",      ">"},
       {"prompt_list[2]=Press SPACE", "prompt_index=2", "exit_pause_mode=1", "pause_mode_add=2"}},
      // The two steps and the faces of the objectives diagram.
      {"objectives_diagram",
       "objectives-diagram",
       {"xBlock one A", "xBlock one B", ">", "yBlock two A", ">"},
       {"exit_pause_mode=1", "prompt_list[2]=Press SPACE", "prompt_index=2"}},
  };
  return cases;
}

// The program's first prompt, run by `course run` (the screen to compare
// with) and the same session for `course play`.
struct AtPrompt {
  Scratch scratch;
  Session by_run;
  Session played;
  nlohmann::json waiting;

  explicit AtPrompt(const PictureCase& c)
      : by_run(scratch, Lesson{c.records}, cells(c), "run"),
        played(scratch, Lesson{c.records}, cells(c), "played") {
    const SessionRun run = by_run.run(c.program);
    EXPECT_EQ(run.status, 3) << run.err;  // stopped at the prompt
    waiting = by_run.show();
  }

  std::vector<std::string> cells(const PictureCase& c) const {
    std::vector<std::string> all = with_records(c.cells, c.records.size());
    all.push_back("image_dir=" + scratch.dir().string() + "/");
    return all;
  }
};

// The text cells of a graphics screen on a picture of `grid` cells: each at
// the cell under the middle of its glyph.
std::string text_problems(const nlohmann::json& shown, const std::string& captured,
                          const PictureGrid& grid) {
  const Pane pane = parse_capture(captured);
  std::string problems;
  for (int row = 0; row < 25; ++row) {
    const auto characters = utf8_characters(shown["screen"]["rows"][row].get<std::string>());
    for (int column = 0; column < 40; ++column) {
      const std::string& want = characters[static_cast<std::size_t>(column)];
      if (want == " " || want == "\xEF\xBF\xBD") continue;
      // Under the middle of the glyph.
      const std::size_t y = static_cast<std::size_t>(grid.top + (row * 8 + 4) * grid.rows / 200);
      const std::size_t x =
          static_cast<std::size_t>(grid.left + (column * 8 + 2) * grid.columns / 320);
      const std::string got = y < pane.size() && x < pane[y].size() ? pane[y][x].character : "";
      // Printable ASCII in its full-width form (three UTF-8 bytes, EF BC/BD ..).
      if (got != want && !(want.size() == 1 && got.size() == 3 && got[0] == '\xEF'))
        problems += "text " + std::to_string(row + 1) + "," + std::to_string(column + 1) + ": \"" +
                    got + "\" instead of \"" + want + "\"\n";
    }
  }
  return problems;
}

class TerminalPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(TerminalPictures, ThinLinesKeepTheirColours) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  if (!std::filesystem::exists(bin_dir() / GetParam().program))
    GTEST_SKIP() << GetParam().program << " is not built";
  // In an 80x25 terminal, and on the finer picture of a 132x43 one.
  struct Size {
    int columns;
    int rows;
    PictureGrid grid;
  };
  for (const Size size : {Size{80, 25, {80, 25, 0, 0}}, Size{132, 43, {131, 41, 1, 0}}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    AtPrompt at_prompt(GetParam());
    ASSERT_EQ(at_prompt.waiting["screen"]["mode"], "graphics");
    Tmux terminal(at_prompt.scratch, at_prompt.played.file(), GetParam().program, size.columns,
                  size.rows);
    ASSERT_TRUE(terminal.started());
    std::string problems;
    ASSERT_TRUE(terminal.wait_until([&] {
      problems = size.columns == 80
                     ? differences(at_prompt.waiting, terminal.capture())
                     : text_problems(at_prompt.waiting, terminal.capture(), size.grid);
      return problems.empty();
    })) << problems;
    EXPECT_EQ(colour_rule_problems(at_prompt.waiting, terminal.capture(), size.grid), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, TerminalPictures, ::testing::ValuesIn(picture_cases()),
                         [](const auto& picture) { return std::string(picture.param.name); });

TEST(TerminalPlay, ALargerTerminalCentresTheScreenAndDrawsAFinerPicture) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  // 132x43: the text screen at its size in the middle, (43-25)/2 rows down
  // and (132-80)/2 columns across.
  {
    Scratch scratch;
    const auto file = screen_session(scratch, "text80");
    const nlohmann::json shown = show(file);
    Tmux terminal(scratch, file, "visit-counter", 132, 43);
    ASSERT_TRUE(terminal.started());
    std::string problems;
    EXPECT_TRUE(terminal.wait_until([&] {
      problems = differences(shown, terminal.capture(), {Forty::full_width, 9, 26});
      return problems.empty();
    })) << problems;
    const Pane pane = parse_capture(terminal.capture());
    // Around the screen: blanks on black, whatever the terminal's own colours.
    for (const std::size_t row : {0u, 8u, 34u, 42u}) {
      ASSERT_EQ(pane[row].size(), 132u) << "row " << row;
      for (const auto& cell : pane[row]) {
        EXPECT_EQ(cell.character, " ") << "row " << row;
        EXPECT_EQ(pc_colour(cell.background), 0) << "row " << row;
      }
    }
    for (const std::size_t column : {0u, 25u, 106u, 131u})
      EXPECT_EQ(pc_colour(pane[20][column].background), 0) << "row 21 column " << column + 1;
  }
  // The graphics screen on 131x41 cells (the shape of 80x25), one row down:
  // the picture keeps the rule on the finer grid, the text sits where its
  // cells begin.
  {
    Scratch scratch;
    const auto file = screen_session(scratch, "graphics");
    const nlohmann::json shown = show(file);
    Tmux terminal(scratch, file, "visit-counter", 132, 43);
    ASSERT_TRUE(terminal.started());
    const PictureGrid grid{131, 41, 1, 0};
    std::string problems;
    EXPECT_TRUE(terminal.wait_until([&] {
      problems = text_problems(shown, terminal.capture(), grid);
      return problems.empty();
    })) << problems;
    EXPECT_EQ(colour_rule_problems(shown, terminal.capture(), grid), "");
    terminal.keys("Space");
    EXPECT_TRUE(terminal.wait_until([&] { return !terminal.status().empty(); }));
    EXPECT_EQ(terminal.status(), "0") << terminal.plain();
  }
}

}  // namespace

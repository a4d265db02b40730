// The terminal front end: the translation of screens and keys, and `course
// play` driven in a real terminal (tmux), compared with the session.
#include <curses.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

#include "frontends/terminal/cells.h"
#include "frontends/terminal/detect.h"
#include "frontends/terminal/image.h"
#include "frontends/terminal/keys.h"
#include "frontends/terminal/picture.h"
#include "frontends/terminal/tmux_pane.h"
#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/screen.h"
#include "platform/session.h"
#include "testsupport/course.h"
#include "testsupport/keys.h"

namespace {

using namespace frontends::terminal;
using namespace testsupport;
using namespace frontends::terminal::testing;

TEST(TerminalKeys, CursesKeysBecomePcKeys) {
  const std::vector<std::pair<int, std::string>> cases = {
      {KEY_F(1), extended_key(59)},  {KEY_F(10), extended_key(68)},
      {KEY_UP, extended_key(72)},    {KEY_DOWN, extended_key(80)},
      {KEY_LEFT, extended_key(75)},  {KEY_RIGHT, extended_key(77)},
      {KEY_HOME, extended_key(71)},  {KEY_END, extended_key(79)},
      {KEY_IC, extended_key(82)},    {KEY_DC, extended_key(83)},
      {KEY_PPAGE, extended_key(73)}, {KEY_NPAGE, extended_key(81)},
      {KEY_BACKSPACE, "\b"},         {KEY_ENTER, "\r"},
      {KEY_F(13), extended_key(84)}, {KEY_MOUSE, ""},
  };
  for (const auto& [code, key] : cases) EXPECT_EQ(pc_key_for_code(code), key) << code;
}

TEST(TerminalKeys, CharactersBecomeCodePage437) {
  const std::vector<std::pair<char32_t, std::string>> cases = {
      {U'a', "a"}, {U' ', " "}, {U'\r', "\r"}, {U'\n', "\r"},  {U'\t', "\t"},  {27, "\x1b"},
      {127, "\b"}, {8, "\b"},   {3, "\x03"},   {U'é', "\x82"}, {U'£', "\x9c"}, {U'€', ""},
  };
  for (const auto& [character, key] : cases)
    EXPECT_EQ(pc_key_for_character(character), key) << static_cast<unsigned>(character);
}

TEST(TerminalCells, FortyColumnsTakeTwoTerminalColumnsACell) {
  platform::Machine machine = platform::new_machine();
  platform::select_text_screen(machine, 40);
  machine.text[0] = {0xC9, 0x9E};  // box corner, yellow on blue, blinking
  machine.text[39] = {1, 0x0F};    // a smiley in the last column
  machine.text[80] = {0, 0x07};    // NUL shows as a blank
  Cells cells{};
  text_cells(machine, cells);
  EXPECT_EQ(at(cells, 0, 0), (Cell{U'╔', 14, 1, true}));
  EXPECT_EQ(at(cells, 0, 1), (Cell{U' ', 14, 1, true}));
  EXPECT_EQ(at(cells, 0, 78).character, U'☺');
  EXPECT_EQ(at(cells, 1, 0).character, U' ');
  // In full-width forms: printable ASCII across both columns (the second
  // holds nothing of its own); blanks and the other characters as before.
  machine.text[1] = {'B', 0x07};
  machine.text[2] = {'~', 0x07};
  machine.text[3] = {' ', 0x07};
  text_cells(machine, cells, Forty::full_width);
  EXPECT_EQ(at(cells, 0, 2), (Cell{U'Ｂ', 7, 0, false}));
  EXPECT_EQ(at(cells, 0, 3).character, U'\0');
  EXPECT_EQ(at(cells, 0, 4).character, U'～');
  EXPECT_EQ(at(cells, 0, 6).character, U' ');
  EXPECT_EQ(at(cells, 0, 7).character, U' ');
  EXPECT_EQ(at(cells, 0, 0), (Cell{U'╔', 14, 1, true}));
  EXPECT_EQ(at(cells, 0, 1), (Cell{U' ', 14, 1, true}));
  EXPECT_EQ(at(cells, 0, 78).character, U'☺');
}

TEST(TerminalCells, GraphicsTextCellsStayCharactersAndTheRestIsAPicture) {
  platform::Machine machine = platform::new_machine();
  platform::select_graphics_screen(machine);
  machine.background = 1;  // blue paper
  platform::draw_graphics_char(machine, 1, 1, 'A', 2);
  platform::draw_box(machine, 80, 80, 159, 119, 3, true);  // cells 11-15, 11-20
  PictureDrawer drawer(Symbols::quadrants);
  Cells picture{};
  drawer.draw(machine, picture);
  Cells cells{};
  graphics_cells(machine, picture, cells);
  EXPECT_EQ(at(cells, 0, 0), (Cell{U'A', graphics_pc_colour(machine, 2), 1, false}));
  EXPECT_EQ(at(cells, 0, 1).character, U' ');
  EXPECT_EQ(graphics_pc_colour(machine, 0), 1);
  EXPECT_EQ(graphics_pc_colour(machine, 3), 7);  // palette 1: light grey
  // Inside the box: a solid cell (a full block, or a blank in the box colour).
  const Cell& inside = at(cells, 12, 30);
  const std::uint8_t shown = inside.character == U' ' ? inside.background : inside.foreground;
  EXPECT_EQ(shown, 7);
  // The box's edge at x=80 falls on a cell boundary; at x=82 (half a cell) a
  // symbol shows both colours.
  platform::draw_box(machine, 82, 40, 200, 60, 3, true);
  drawer.draw(machine, picture);
  graphics_cells(machine, picture, cells);
  EXPECT_EQ(at(cells, 5, 20).character, U'▐');
}

TEST(TerminalDetect, TheTerminalNamesItsImagesAndSymbols) {
  struct Case {
    Environment environment;
    Pixels pixels;
    Symbols symbols;
  };
  const std::vector<Case> cases = {
      {{"TERM=xterm-256color"}, Pixels::symbols, Symbols::quadrants},
      {{"TERM=xterm-kitty"}, Pixels::kitty, Symbols::sextants},
      {{"TERM=xterm-256color", "KITTY_WINDOW_ID=3"}, Pixels::kitty, Symbols::sextants},
      {{"TERM=foot"}, Pixels::sixel, Symbols::sextants},
      {{"TERM=mlterm"}, Pixels::sixel, Symbols::quadrants},
      {{"TERM=xterm-256color", "TERM_PROGRAM=WezTerm"}, Pixels::sixel, Symbols::sextants},
      // A multiplexer passes no images on, whatever terminal it runs in.
      {{"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"}, Pixels::symbols, Symbols::quadrants},
      {{"TERM=xterm-kitty", "TMUX=/tmp/tmux-0/default,1,0"}, Pixels::symbols, Symbols::sextants},
      {{"TERM=screen", "KITTY_WINDOW_ID=1", "STY=1.pts"}, Pixels::symbols, Symbols::sextants},
      {{}, Pixels::symbols, Symbols::quadrants},
  };
  for (const Case& c : cases) {
    const std::string name = c.environment.empty() ? "(empty)" : c.environment.front();
    EXPECT_EQ(detect_pixels(c.environment), c.pixels) << name;
    EXPECT_EQ(detect_symbols(c.environment), c.symbols) << name;
  }
}

TEST(TerminalDetect, WhichTerminalsAreAskedWhichShowFullWidthFormsAndWhichHaveThePalette) {
  struct Case {
    Environment environment;
    bool ask;  // the description names no image protocol, and no multiplexer is between
    Forty forty;
    bool palette = false;  // draws the 256-colour palette whatever TERM says
  };
  const std::vector<Case> cases = {
      {{"TERM=xterm-256color"}, true, Forty::full_width},
      {{"TERM=foot"}, false, Forty::full_width},
      {{"TERM=xterm-kitty"}, false, Forty::full_width},
      {{"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"}, false, Forty::full_width},
      {{"TERM=linux"}, true, Forty::spaced},
      {{"TERM=vt220"}, true, Forty::spaced},
      {{"TERM=xterm", "XTERM_VERSION=XTerm(379)"}, true, Forty::double_width, true},
      {{"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0", "XTERM_VERSION=XTerm(379)"},
       false,
       Forty::spaced},
      {{"TERM=dumb"}, false, Forty::full_width},
      {{}, false, Forty::full_width},
  };
  for (const Case& c : cases) {
    const std::string name = c.environment.empty() ? "(empty)" : c.environment.front();
    EXPECT_EQ(ask_for_pixels(c.environment), c.ask) << name;
    EXPECT_EQ(detect_forty(c.environment), c.forty) << name;
    EXPECT_EQ(draws_256_colours(c.environment), c.palette) << name;
  }
}

std::size_t count(const std::string& text, std::string_view part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++found;
  return found;
}

TEST(TerminalImage, ThePictureIsDrawnAtTheTopLeftAndOnlyWhenItChanged) {
  struct Case {
    Pixels pixels;
    std::string_view begins;  // the image's own introducer
  };
  for (const Case c : {Case{Pixels::sixel, "\x1bP"}, Case{Pixels::kitty, "\x1b_G"}}) {
    platform::Machine machine = platform::new_machine();
    platform::select_graphics_screen(machine);
    platform::draw_box(machine, 10, 10, 100, 80, 2, true);
    ImageWriter writer(c.pixels);
    const std::string first = writer.update(machine, {9, 18}, false);
    // Cursor saved and put at row 1, column 1; the image; the cursor back.
    ASSERT_TRUE(first.find("\x1b"
                           "7\x1b[1;1H") != std::string::npos)
        << first.substr(0, 40);
    EXPECT_TRUE(
        first.ends_with("\x1b"
                        "8"));
    EXPECT_GE(count(first, c.begins), 1u);
    if (c.pixels == Pixels::sixel) {
      // Raster attributes: the image fits the 24 rows of 18 pixels, so it
      // never scrolls the terminal.
      const std::size_t raster = first.find('"');
      ASSERT_NE(raster, std::string::npos);
      int aspect_1 = 0, aspect_2 = 0, width = 0, height = 0;
      ASSERT_EQ(std::sscanf(first.c_str() + raster, "\"%d;%d;%d;%d", &aspect_1, &aspect_2, &width,
                            &height),
                4);
      EXPECT_EQ(width, 80 * 9);
      EXPECT_LE(height, 24 * 18);
      EXPECT_GT(height, 23 * 18);
    } else {
      EXPECT_TRUE(first.starts_with("\x1b_Ga=d,d=A\x1b\\"));  // the old image goes first
    }
    // Unchanged: nothing to write, unless the terminal was cleared.
    EXPECT_EQ(writer.update(machine, {9, 18}, false), "");
    EXPECT_NE(writer.update(machine, {9, 18}, true), "");
    // Row 25 is shown as cells, not in the image.
    platform::draw_line(machine, 0, 195, 319, 195, 3);
    EXPECT_EQ(writer.update(machine, {9, 18}, false), "");
    platform::draw_line(machine, 0, 191, 319, 191, 3);
    EXPECT_NE(writer.update(machine, {9, 18}, false), "");
    EXPECT_NE(writer.update(machine, {10, 20}, false), "");  // another font size
    machine.palette = 0;
    EXPECT_NE(writer.update(machine, {10, 20}, false), "");
    // Placed elsewhere (a screen centred in a larger terminal, a finer
    // picture): drawn again there, over the cells it covers.
    const std::string moved = writer.update(machine, {10, 20}, false, {2, 27, 131, 39});
    EXPECT_NE(moved.find("\x1b"
                         "7\x1b[2;27H"),
              std::string::npos);
    if (c.pixels == Pixels::sixel) {
      int aspect_1 = 0, aspect_2 = 0, width = 0, height = 0;
      ASSERT_EQ(std::sscanf(moved.c_str() + moved.find('"'), "\"%d;%d;%d;%d", &aspect_1, &aspect_2,
                            &width, &height),
                4);
      EXPECT_EQ(width, 131 * 10);
      EXPECT_LE(height, 39 * 20);
    }
    EXPECT_EQ(writer.update(machine, {10, 20}, false, {2, 27, 131, 39}), "");
    // Taken away: a kitty image is deleted, a sixel image goes with the clear.
    EXPECT_EQ(writer.remove(), c.pixels == Pixels::kitty ? "\x1b_Ga=d,d=A\x1b\\" : "");
    EXPECT_EQ(writer.remove(), "");
  }
}

// --- In a real terminal ------------------------------------------------------

struct ScreenCase {
  const char* kind;
  const char* options;  // of `course play`
  Forty forty;
};

void PrintTo(const ScreenCase& c, std::ostream* out) {
  *out << c.kind << c.options;
}

class TerminalScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(TerminalScreens, TheTerminalShowsTheSessionCellForCell) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Scratch scratch;
  const auto file = screen_session(scratch, GetParam().kind);
  const nlohmann::json shown = show(file);
  Tmux terminal(scratch, file, std::string("visit-counter") + GetParam().options);
  ASSERT_TRUE(terminal.started());
  std::string problems;
  EXPECT_TRUE(terminal.wait_until([&] {
    problems = differences(shown, terminal.capture(), {GetParam().forty});
    return problems.empty();
  })) << problems;
  // Space ends the pause, and visit-counter hands over to the empty name.
  terminal.keys("Space");
  EXPECT_TRUE(terminal.wait_until([&] { return !terminal.status().empty(); }));
  EXPECT_EQ(terminal.status(), "0") << terminal.plain();
  EXPECT_EQ(terminal.format("alternate_on"), "0");
  EXPECT_EQ(show(file)["screen"]["rows"][24].get<std::string>().find("Press"), std::string::npos);
}

// The 40-column screens (and the text of the 320x200 one) in full-width forms
// where the terminal has them, and letter-spaced when asked.
INSTANTIATE_TEST_SUITE_P(Kinds, TerminalScreens,
                         ::testing::Values(ScreenCase{"text80", "", Forty::full_width},
                                           ScreenCase{"text40", "", Forty::full_width},
                                           ScreenCase{"text40", " --forty spaced", Forty::spaced},
                                           ScreenCase{"graphics", "", Forty::full_width},
                                           ScreenCase{"graphics", " --forty spaced",
                                                      Forty::spaced}),
                         [](const auto& screen_case) {
                           return std::string(screen_case.param.kind) +
                                  (screen_case.param.forty == Forty::spaced ? "_spaced" : "");
                         });

TEST(TerminalPlay, KeysTypedReachTheProgramAsThePcKeys) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  if (!std::filesystem::exists(bin_dir() / "text-entry")) GTEST_SKIP() << "text-entry is not built";
  // The same keys typed in the terminal and given to `course run` in key
  // notation must leave the same texts.
  struct Case {
    const char* tmux;
    const char* notation;
  };
  const Case cases[] = {
      {"b c Home Left Left IC a Enter", "bc<Home><Left><Left><Ins>a<Enter>"},
      {"a b x BSpace F1 c Up Down Tab Enter", "abx<BS><F1>c<Up><Down><Tab><Enter>"},
      {"a b c d Left Left DC End e Right PageUp F10 Enter",
       "abcd<Left><Left><Del><End>e<Right><PgUp><F10><Enter>"},
  };
  const std::vector<std::string> fields = {"screen=graphics", "next_program=",   "module_arg[1]=1",
                                           "module_arg[2]=3", "module_arg[3]=2", "module_arg[4]=5"};
  for (const Case& c : cases) {
    Scratch scratch;
    Session by_run(scratch, fields, "run");
    ASSERT_EQ(by_run.run("text-entry", c.notation).status, 0);
    Session played(scratch, fields, "played");
    Tmux terminal(scratch, played.file(), "text-entry");
    ASSERT_TRUE(terminal.started());
    // The field is drawn: the program waits for keys.
    ASSERT_TRUE(terminal.wait_until([&] {
      return terminal.plain().find("＿") != std::string::npos;
    })) << terminal.plain();
    terminal.keys(c.tmux);
    EXPECT_TRUE(terminal.wait_until([&] { return !terminal.status().empty(); })) << c.tmux;
    EXPECT_EQ(terminal.status(), "0") << terminal.plain();
    EXPECT_EQ(played.get("subst[8]"), by_run.get("subst[8]")) << c.tmux;
    EXPECT_EQ(played.get("key_code"), by_run.get("key_code")) << c.tmux;
  }
}

TEST(TerminalPlay, AnImageIsWrittenOverTheCellsOnlyWhenThePictureChanges) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Scratch scratch;
  const auto file = screen_session(scratch, "graphics");
  const nlohmann::json shown = show(file);
  const auto raw = scratch.path("raw");
  Tmux terminal(scratch, file, "visit-counter --pixels sixel", 80, 25, true);
  ASSERT_TRUE(terminal.started());
  // Everything the program writes to the terminal, from its start on.
  terminal.tmux("pipe-pane -O " + quoted("exec cat >" + quoted(raw.string())));
  terminal.keys("Enter");
  // The cells are still the session's (the block symbols under the image,
  // the text of row 25 beside it).
  std::string problems;
  EXPECT_TRUE(terminal.wait_until([&] {
    problems = differences(shown, terminal.capture());
    return problems.empty();
  })) << problems;
  const auto written = [&] { return read_file(raw); };
  ASSERT_TRUE(terminal.wait_until([&] { return written().find("\x1b\\") != std::string::npos; }));
  // The image starts at row 1, column 1 with the cursor saved, and comes
  // after the cells it covers.
  const std::string first = written();
  const std::size_t image = first.find(
      "\x1b"
      "7\x1b[1;1H\x1bP");
  ASSERT_NE(image, std::string::npos);
  EXPECT_NE(first.find("\x1b"
                       "8",
                       image),
            std::string::npos);
  // Nothing changes on the screen: the image is not written again.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(count(written(), "\x1bP"), 1u);
  terminal.keys("Space");
  EXPECT_TRUE(terminal.wait_until([&] { return !terminal.status().empty(); }));
  EXPECT_EQ(terminal.status(), "0") << terminal.plain();
}

// How many of the picture cells of the screen (U+FFFD in `show`) the pane
// shows as something (a symbol, or a blank in another colour than the paper),
// and how many there are.
std::pair<int, int> picture_cells_shown(const nlohmann::json& shown, const std::string& captured) {
  const auto pane = parse_capture(captured);
  const nlohmann::json& screen = shown["screen"];
  const int paper = graphics_pc(screen["colours"], 0);
  int drawn = 0, all = 0;
  for (int row = 0; row < 25 && row < static_cast<int>(pane.size()); ++row) {
    const auto characters = utf8_characters(screen["rows"][row].get<std::string>());
    for (std::size_t column = 0; column < characters.size(); ++column) {
      if (characters[column] != "\xEF\xBF\xBD") continue;
      ++all;
      for (std::size_t half = 0; half < 2; ++half) {
        const std::size_t at = 2 * column + half;
        if (at < pane[row].size() &&
            (pane[row][at].character != " " || pc_colour(pane[row][at].background) != paper)) {
          ++drawn;
          break;
        }
      }
    }
  }
  return {drawn, all};
}

TEST(TerminalPlay, AProgramOnTheGraphicsScreenIsPlayedToItsEnd) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  if (!std::filesystem::exists(bin_dir() / "objectives-diagram"))
    GTEST_SKIP() << "objectives-diagram is not built";
  // The diagram with its first text block, a prompt for Space, then the second block.
  const Lesson lesson{{"xBlock one A", "xBlock one B", ">", "yBlock two A", ">"}};
  const std::vector<std::string> cells = {"first_record=1",
                                          "last_record=5",
                                          "next_program=",
                                          "exit_pause_mode=1",
                                          "prompt_list[2]=Press SPACE",
                                          "prompt_index=2"};
  Scratch scratch;
  Session at_prompt(scratch, lesson, cells, "prompt");
  ASSERT_EQ(at_prompt.run("objectives-diagram").status, 3);
  const nlohmann::json waiting = at_prompt.show();
  Session to_end(scratch, lesson, cells, "end");
  ASSERT_EQ(to_end.run("objectives-diagram", "<Space>").status, 0);

  Session played(scratch, lesson, cells, "played");
  Tmux terminal(scratch, played.file(), "objectives-diagram");
  ASSERT_TRUE(terminal.started());
  std::string problems;
  EXPECT_TRUE(terminal.wait_until([&] {
    problems = differences(waiting, terminal.capture());
    return problems.empty();
  })) << problems;
  const auto [drawn, all] = picture_cells_shown(waiting, terminal.capture());
  EXPECT_GT(all, 100);  // the two steps and the faces
  EXPECT_GE(drawn * 10, all * 9) << drawn << " of " << all << " picture cells drawn";
  terminal.keys("Space");
  // The second block is the last screen: it stays until the wait the program
  // left for the next one (Space) is answered.
  const nlohmann::json ended = to_end.show();
  EXPECT_TRUE(terminal.wait_until([&] {
    problems = differences(ended, terminal.capture());
    return problems.empty();
  })) << problems;
  EXPECT_FALSE(terminal.wait_until([&] { return !terminal.status().empty(); },
                                   std::chrono::milliseconds(300)));
  terminal.keys("Space");
  EXPECT_TRUE(terminal.wait_until([&] { return !terminal.status().empty(); }));
  EXPECT_EQ(terminal.status(), "0") << terminal.plain();
  EXPECT_EQ(played.show()["screen"], to_end.show()["screen"]);
  EXPECT_EQ(played.show()["program"]["state"], "handed over");
}

TEST(TerminalPlay, TheClosingTextStaysUntilAKeyIsPressed) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  if (!std::filesystem::exists(bin_dir() / "dialogue-review"))
    GTEST_SKIP() << "dialogue-review is not built";
  // The dialogue review's first variant ends with its closing message and
  // leaves a wait for any key (exit_pause_mode 2) to no one.
  Scratch scratch;
  Session played(scratch, Lesson{{">", ">>", " closing", " text", ">", "end"}},
                 {"first_record=1", "last_record=6", "next_program=", "pause_mode=0",
                  "exit_pause_mode=2", "prompt_list[2]=Press SPACE", "prompt_index=2",
                  "module_arg[1]=1", "module_arg[2]=2", "status_table[10]=1"});
  Tmux terminal(scratch, played.file(), "dialogue-review");
  ASSERT_TRUE(terminal.started());
  EXPECT_TRUE(terminal.wait_until([&] {
    return terminal.plain().find("Record this information in your Program Guide.") !=
           std::string::npos;
  })) << terminal.plain();
  EXPECT_FALSE(terminal.wait_until([&] { return !terminal.status().empty(); },
                                   std::chrono::milliseconds(300)));
  terminal.keys("x");
  EXPECT_TRUE(terminal.wait_until([&] { return !terminal.status().empty(); }));
  EXPECT_EQ(terminal.status(), "0") << terminal.plain();
  EXPECT_EQ(played.get("pause_mode"), "2");  // the session as the hand-over saved it
}

TEST(TerminalPlay, LosingTheProgramRestoresTheTerminalAndSaysSo) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Scratch scratch;
  const auto file = screen_session(scratch, "text80");
  const nlohmann::json before = show(file)["screen"];
  Tmux terminal(scratch, file, "visit-counter");
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.wait_until(
      [&] { return terminal.plain().find("Press SPACE") != std::string::npos; }));
  // The program is the child of `course play`, the child of the pane's shell.
  const auto child_of = [](const std::string& pid) {
    const std::string children = read_file("/proc/" + pid + "/task/" + pid + "/children");
    return children.empty() ? std::string() : std::to_string(std::stoi(children));
  };
  const std::string play = child_of(terminal.format("pane_pid"));
  ASSERT_FALSE(play.empty());
  const std::string program = child_of(play);
  ASSERT_FALSE(program.empty());
  ASSERT_EQ(kill(std::stoi(program), SIGKILL), 0);
  EXPECT_TRUE(terminal.wait_until([&] { return !terminal.status().empty(); }));
  EXPECT_EQ(terminal.status(), "1");
  EXPECT_EQ(terminal.format("alternate_on"), "0");
  EXPECT_EQ(terminal.format("cursor_flag"), "1");
  EXPECT_NE(terminal.plain().find("visit-counter: crashed (signal 9); the session is kept in " +
                                  file.string()),
            std::string::npos)
      << terminal.plain();
  EXPECT_EQ(show(file)["screen"], before);  // the session as the start saved it
}

TEST(TerminalPlay, StopSignalsRestoreTheTerminalAndKeepTheSession) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    Scratch scratch;
    const auto file = screen_session(scratch, "text40");
    const nlohmann::json before = show(file)["screen"];
    Tmux terminal(scratch, file, "visit-counter");
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.format("alternate_on") == "1"; }));
    const std::string shell = terminal.format("pane_pid");
    const std::string play = read_file("/proc/" + shell + "/task/" + shell + "/children");
    ASSERT_FALSE(play.empty());
    ASSERT_EQ(kill(std::stoi(play), signal), 0);
    EXPECT_TRUE(terminal.wait_until([&] { return !terminal.status().empty(); })) << signal;
    EXPECT_EQ(terminal.status(), std::to_string(128 + signal));
    EXPECT_EQ(terminal.format("alternate_on"), "0");
    EXPECT_NE(terminal.plain().find("the session is kept"), std::string::npos) << terminal.plain();
    EXPECT_EQ(show(file)["screen"], before);  // the session as the start saved it
  }
}

TEST(TerminalPlay, ASmallTerminalGetsAMessageAndResizingRedraws) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Scratch scratch;
  const auto file = screen_session(scratch, "text80");
  const nlohmann::json shown = show(file);
  Tmux terminal(scratch, file, "visit-counter", 60, 20);
  ASSERT_TRUE(terminal.started());
  EXPECT_TRUE(terminal.wait_until([&] {
    return terminal.plain().find("needs a terminal of 80x25; this one is 60x20") !=
           std::string::npos;
  })) << terminal.plain();
  terminal.tmux("resize-window -x 80 -y 25");
  std::string problems;
  EXPECT_TRUE(terminal.wait_until([&] {
    problems = differences(shown, terminal.capture());
    return problems.empty();
  })) << problems;
}

}  // namespace

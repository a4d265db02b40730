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
#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/screen.h"
#include "platform/session.h"
#include "testsupport/course.h"
#include "testsupport/keys.h"

namespace {

using namespace frontends::terminal;
using namespace testsupport;
using Clock = std::chrono::steady_clock;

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
    // Taken away: a kitty image is deleted, a sixel image goes with the clear.
    EXPECT_EQ(writer.remove(), c.pixels == Pixels::kitty ? "\x1b_Ga=d,d=A\x1b\\" : "");
    EXPECT_EQ(writer.remove(), "");
  }
}

// --- In a real terminal ------------------------------------------------------

std::optional<std::string> output_of(const std::string& command) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (const std::size_t got = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A cell as tmux shows it: the character and the ANSI colours (-1 default).
struct Shown {
  std::string character = " ";
  int foreground = -1;
  int background = -1;
  bool blink = false;
};

// The pane as `capture-pane -e -N -p` prints it: UTF-8 characters and SGR sequences.
std::vector<std::vector<Shown>> parse_capture(const std::string& text) {
  std::vector<std::vector<Shown>> rows(1);
  Shown pen;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      const std::size_t end = text.find_first_of("m", i);
      std::vector<int> params;
      std::string number;
      for (std::size_t k = i + 2; k < end; ++k) {
        if (text[k] == ';') {
          params.push_back(number.empty() ? 0 : std::stoi(number));
          number.clear();
        } else {
          number += text[k];
        }
      }
      params.push_back(number.empty() ? 0 : std::stoi(number));
      for (std::size_t k = 0; k < params.size(); ++k) {
        const int p = params[k];
        if (p == 0)
          pen = Shown{};
        else if (p == 5)
          pen.blink = true;
        else if (p == 25)
          pen.blink = false;
        else if (p >= 30 && p <= 37)
          pen.foreground = p - 30;
        else if (p >= 90 && p <= 97)
          pen.foreground = p - 90 + 8;
        else if (p == 39)
          pen.foreground = -1;
        else if (p >= 40 && p <= 47)
          pen.background = p - 40;
        else if (p >= 100 && p <= 107)
          pen.background = p - 100 + 8;
        else if (p == 49)
          pen.background = -1;
        else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
          (p == 38 ? pen.foreground : pen.background) = params[k + 2];
          k += 2;
        }
      }
      i = end + 1;
    } else {
      const auto lead = static_cast<unsigned char>(c);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      Shown cell = pen;
      cell.character = text.substr(i, length);
      rows.back().push_back(cell);
      i += length;
    }
  }
  return rows;
}

// The PC colour of an ANSI colour.
int pc_colour(int ansi) {
  static constexpr int pc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  return ansi < 0 ? -1 : pc[ansi & 15];
}

std::vector<std::string> utf8_characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(text.substr(i, length));
    i += length;
  }
  return out;
}

// A tmux server of its own with one pane (80x25 unless told) running `course play`.
class Tmux {
 public:
  // `after_enter`: `course play` starts only when Enter is typed, so that the
  // pane can be set up first.
  Tmux(const Scratch& scratch, const std::filesystem::path& session, const std::string& program,
       int columns = 80, int rows = 25, bool after_enter = false)
      : socket_(scratch.path("tmux.socket").string()), status_file_(scratch.path("status")) {
    const std::string command = (after_enter ? "read go; " : "") + play(session, program);
    const auto config = scratch.write("tmux.conf",
                                      "set -g default-terminal tmux-256color\n"
                                      "set -g status off\n");
    started_ = tmux("-f " + quoted(config.string()) + " new-session -d -x " +
                    std::to_string(columns) + " -y " + std::to_string(rows) + " " + quoted(command))
                   .has_value();
  }
  ~Tmux() { tmux("kill-server"); }

  bool started() const { return started_; }

  std::optional<std::string> tmux(const std::string& arguments) const {
    return output_of("tmux -S " + quoted(socket_) + " " + arguments);
  }
  std::string capture() const { return tmux("capture-pane -e -N -p").value_or(""); }
  std::string plain() const { return tmux("capture-pane -J -p").value_or(""); }
  std::string format(const std::string& name) const {
    std::string out = tmux("display -p " + quoted("#{" + name + "}")).value_or("");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  void keys(const std::string& names) const { tmux("send-keys " + names); }
  // The exit status of `course play`, which the shell around it wrote down.
  std::string status() const {
    std::string text = read_file(status_file_);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // `course play` in a shell that writes down its exit status, then waits.
  std::string play(const std::filesystem::path& session, const std::string& program) const {
    return quoted((bin_dir() / "course").string()) + " play " + quoted(session.string()) + " " +
           program + " --display terminal; echo $? >" + quoted(status_file_.string()) +
           "; exec sleep 60";  // the pane stays as `course play` left it
  }

  // Polls `done` until it holds or the deadline passes.
  template <typename Done>
  bool wait_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }

 private:
  std::string socket_;
  std::filesystem::path status_file_;
  bool started_ = false;
};

bool have_tmux() {
  return output_of("tmux -V").has_value();
}

// The PC colour of graphics colour 0-3 with the screen's background and palette.
int graphics_pc(const nlohmann::json& colours, int colour) {
  static constexpr int palettes[2][3] = {{2, 4, 6}, {3, 5, 7}};
  if (colour == 0) return colours["background"].get<int>() & 15;
  return palettes[colours["palette"].get<int>() & 1][colour - 1];
}

// Where the terminal differs from the session's screen, as text; "" when it agrees.
std::string differences(const nlohmann::json& shown, const std::string& captured) {
  const auto pane = parse_capture(captured);
  const nlohmann::json& screen = shown["screen"];
  const bool graphics = screen["mode"] == "graphics";
  const int width = screen["width"];
  const int span = 80 / width;
  std::string problems;
  for (int row = 0; row < 25; ++row) {
    const auto characters = utf8_characters(screen["rows"][row].get<std::string>());
    for (int column = 0; column < width; ++column) {
      const std::size_t at = static_cast<std::size_t>(column * span);
      const Shown cell =
          row < static_cast<int>(pane.size()) && at < pane[row].size() ? pane[row][at] : Shown{};
      std::string want = characters[static_cast<std::size_t>(column)];
      // NUL and the no-break blank show as blanks.
      if (want == std::string("\0", 1) || want == "\xC2\xA0") want = " ";
      const std::string got = cell.character == "\xC2\xA0" ? " " : cell.character;
      const std::string place =
          "row " + std::to_string(row + 1) + " column " + std::to_string(column + 1) + ": ";
      if (want == "\xEF\xBF\xBD") {  // a picture cell: drawn with a symbol, not a letter
        if (cell.character.size() == 1 && cell.character != " ")
          problems += place + "picture shown as \"" + cell.character + "\"\n";
        continue;
      }
      if (got != want) {
        problems += place + "\"" + got + "\" instead of \"" + want + "\"\n";
        continue;
      }
      if (graphics) {
        if (want == " ") continue;
        const int digit =
            screen["text_fg"][row].get<std::string>()[static_cast<std::size_t>(column)] - '0';
        const int foreground = graphics_pc(screen["colours"], digit);
        const int paper = graphics_pc(screen["colours"], 0);
        if (pc_colour(cell.foreground) != foreground || pc_colour(cell.background) != paper)
          problems += place + "colours " + std::to_string(pc_colour(cell.foreground)) + " on " +
                      std::to_string(pc_colour(cell.background)) + " instead of " +
                      std::to_string(foreground) + " on " + std::to_string(paper) + "\n";
        continue;
      }
      const int attribute = std::stoi(
          screen["attrs"][row].get<std::string>().substr(static_cast<std::size_t>(2 * column), 2),
          nullptr, 16);
      if (pc_colour(cell.foreground) != (attribute & 15) ||
          pc_colour(cell.background) != ((attribute >> 4) & 7) ||
          cell.blink != ((attribute & 0x80) != 0))
        problems += place + "colours " + std::to_string(pc_colour(cell.foreground)) + " on " +
                    std::to_string(pc_colour(cell.background)) + (cell.blink ? " blinking" : "") +
                    " instead of attribute " + std::to_string(attribute) + "\n";
    }
  }
  return problems;
}

// A session whose screen the test draws through the virtual PC itself, and
// whose program (visit-counter) waits at its pause for Space, then ends the run.
std::filesystem::path screen_session(const Scratch& scratch, const std::string& kind) {
  Session session(
      scratch, {"screen=" + kind, "pause_mode=1", "prompt_text=Press SPACE",
                std::string("prompt_pos=25") + (kind == "text80" ? "60" : "20"), "next_program="});
  platform::Session machine = platform::load_session(session.file());
  platform::Machine& m = machine.machine;
  if (kind == "graphics") {
    m.background = 1;
    m.palette = 0;
    platform::draw_box(m, 0, 100, 319, 199, 1, true);
    platform::draw_line(m, 0, 0, 319, 99, 3);
    platform::draw_box(m, 200, 20, 300, 60, 2, false);
    m.graphics_text = 2;
    m.cursor_row = 3;
    m.cursor_column = 5;
    platform::print_text(m, platform::utf8_to_cp437("Hello, ☺ ▒ ═"), false);
  } else {
    // Every colour pair with blink, and the characters of code page 437.
    const int columns = kind == "text80" ? 80 : 40;
    for (int i = 0; i < 20 * columns; ++i) {
      platform::TextCell& cell = m.text[static_cast<std::size_t>((i / columns) * 80 + i % columns)];
      cell.character = static_cast<std::uint8_t>(i % 256);
      cell.attribute = static_cast<std::uint8_t>(i % 256);
    }
  }
  platform::save_session(session.file(), machine);
  const std::string prompt_at = kind == "text80" ? "25,60" : "25,20";
  session.set({"screen@" + prompt_at + "=Press SPACE"});
  return session.file();
}

class TerminalScreens : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalScreens, TheTerminalShowsTheSessionCellForCell) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Scratch scratch;
  const auto file = screen_session(scratch, GetParam());
  const nlohmann::json shown = show(file);
  Tmux terminal(scratch, file, "visit-counter");
  ASSERT_TRUE(terminal.started());
  std::string problems;
  EXPECT_TRUE(terminal.wait_until([&] {
    problems = differences(shown, terminal.capture());
    return problems.empty();
  })) << problems;
  // Space ends the pause, and visit-counter hands over to the empty name.
  terminal.keys("Space");
  EXPECT_TRUE(terminal.wait_until([&] { return !terminal.status().empty(); }));
  EXPECT_EQ(terminal.status(), "0") << terminal.plain();
  EXPECT_EQ(terminal.format("alternate_on"), "0");
  EXPECT_EQ(show(file)["screen"]["rows"][24].get<std::string>().find("Press"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TerminalScreens, ::testing::Values("text80", "text40", "graphics"));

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
      return terminal.plain().find("_") != std::string::npos;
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

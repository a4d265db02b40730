// The terminal front end's tests in a real terminal: a tmux server of its own
// with one pane running `course play`, the pane read back through
// `capture-pane -e`, and its comparison with `course session show --json`.
#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontends/terminal/cells.h"
#include "testsupport/course.h"

namespace frontends::terminal::testing {

// The standard output of a shell command; none when it failed.
std::optional<std::string> output_of(const std::string& command);
// `text` quoted for the shell.
std::string quoted(const std::string& text);

// A cell as tmux shows it: the character and the ANSI colours (-1 default).
// The second column of a two-column character holds "".
struct Shown {
  std::string character = " ";
  int foreground = -1;
  int background = -1;
  bool blink = false;
};
using Pane = std::vector<std::vector<Shown>>;

// The pane as `capture-pane -e -N -p` prints it: UTF-8 characters and SGR sequences.
Pane parse_capture(const std::string& text);

// The PC colour of a colour the pane shows: an ANSI colour 0-15, or the
// 256-colour palette's colour the writer takes for it (-1 for the default,
// below -1 for a colour that stands for no PC colour).
int pc_colour(int ansi);
// The PC colour of graphics colour 0-3 with the screen's background and
// palette (the "colours" of a shown graphics screen).
int graphics_pc(const nlohmann::json& colours, int colour);

// The characters of a UTF-8 text, one string each.
std::vector<std::string> utf8_characters(const std::string& text);

// Where and how the session's screen is in the pane.
struct View {
  Forty forty = Forty::full_width;  // how a 40-column cell takes its two columns
  int top = 0;                      // the pane row of screen row 1 (from 0)
  int left = 0;                     // the pane column of screen column 1
};

// Where the pane differs from the session's screen shown as 80x25 cells, as
// text; "" when it agrees. Picture cells of the graphics screen (U+FFFD in
// `shown`) must hold a symbol or a blank, not a letter.
std::string differences(const nlohmann::json& shown, const std::string& captured,
                        const View& view = {});

// The picture of a graphics screen drawn on `columns` x `rows` pane cells
// from (`top`, `left`).
struct PictureGrid {
  int columns = 80;
  int rows = 25;
  int top = 0;
  int left = 0;
};

// Where a picture cell of the pane breaks the rule of the block symbols: a
// cell whose pixels hold any colour but the background shows one of those
// colours, the most frequent first, and never a colour its pixels do not
// have. "" when every cell keeps it. The characters shown as text on the
// graphics screen are left to `differences`: their pixels count as the
// background, and the pane cells that show them are not looked at.
std::string colour_rule_problems(const nlohmann::json& shown, const std::string& captured,
                                 const PictureGrid& grid = {});

// A tmux server of its own with one pane (80x25 unless told) running `course
// play SESSION PROGRAM` (PROGRAM may carry options).
class Tmux {
 public:
  // `after_enter`: `course play` starts only when Enter is typed, so that the
  // pane can be set up first.
  Tmux(const testsupport::Scratch& scratch, const std::filesystem::path& session,
       const std::string& program, int columns = 80, int rows = 25, bool after_enter = false);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  bool started() const { return started_; }

  std::optional<std::string> tmux(const std::string& arguments) const;
  std::string capture() const { return tmux("capture-pane -e -N -p").value_or(""); }
  std::string plain() const { return tmux("capture-pane -J -p").value_or(""); }
  std::string format(const std::string& name) const;
  void keys(const std::string& names) const { tmux("send-keys " + names); }
  // The exit status of `course play`, which the shell around it wrote down.
  std::string status() const;

  // Polls `done` until it holds or the deadline passes.
  template <typename Done>
  bool wait_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }

 private:
  // `course play` in a shell that writes down its exit status, then waits.
  std::string play(const std::filesystem::path& session, const std::string& program) const;

  std::string socket_;
  std::filesystem::path status_file_;
  bool started_ = false;
};

bool have_tmux();

// A session whose screen ("text80", "text40" or "graphics") the test draws
// through the virtual PC itself, and whose program (visit-counter) waits at
// its pause for Space, then ends the run.
std::filesystem::path screen_session(const testsupport::Scratch& scratch, const std::string& kind);

}  // namespace frontends::terminal::testing

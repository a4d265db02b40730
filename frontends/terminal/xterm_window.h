// The terminal front end's tests on a real X server: an X server of the
// test's own (Xvfb), an xterm on it running `course play`, and the xterm's
// window read back pixel for pixel, to compare with what `course session
// screenshot` makes of the same session.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/render.h"
#include "testsupport/course.h"
#include "testsupport/x_server.h"

namespace frontends::terminal::testing {

// Whether Xvfb and xterm are installed.
bool have_xterm();

using testsupport::XServer;

// An xterm of 80x25 cells (unless told), no border, in a monospaced TrueType font without
// antialiasing (so that every pixel has the colour of the cell's foreground
// or background), running `course play SESSION PROGRAM` with TERM=`term`.
// `options` go to xterm (such as "-ti", "vt340").
class Xterm {
 public:
  Xterm(const XServer& server, const testsupport::Scratch& scratch,
        const std::filesystem::path& session, const std::string& program,
        const std::vector<std::string>& options = {}, const std::string& term = "xterm-256color",
        const std::string& geometry = "80x25");
  ~Xterm();
  Xterm(const Xterm&) = delete;
  Xterm& operator=(const Xterm&) = delete;

  // What the window shows now; none before the window is there.
  std::optional<platform::Picture> capture() const;

 private:
  std::string display_;
  std::filesystem::path window_file_;
  pid_t pid_ = -1;
};

// Where the window (`columns` x 25 cells: on the 40-column screen, lines of
// double-width characters) differs from the screenshot (640x400, 8x16 pixels
// a cell, 16x16 on 40 columns) of a text screen, as text; "" when it agrees. Each cell is
// compared by its colours, not by the pixels of its glyph: every pixel of the
// window's cell has a colour of the screenshot's cell, the background is
// there unless the glyph fills the cell, and the foreground is there unless
// the cell blinks (xterm may be in the phase that hides it). A box-drawing
// or block character must meet the same edges of its cell with as many
// strokes as in the screenshot (a double line two, a single one one).
// `blinking[row * columns + column]` tells the cells that blink, `codes` the
// code of each.
std::string cell_differences(const platform::Picture& window, const platform::Picture& screenshot,
                             int columns, const std::vector<bool>& blinking,
                             const std::vector<std::uint8_t>& codes);

}  // namespace frontends::terminal::testing

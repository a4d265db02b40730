// The terminal front end in xterm on an X server of the test's own: the
// window's pixels against what `course session screenshot` makes of the same
// session. Skipped where Xvfb or xterm is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "frontends/terminal/tmux_pane.h"
#include "frontends/terminal/xterm_window.h"
#include "platform/render.h"
#include "platform/session.h"

namespace {

using namespace frontends::terminal::testing;
using testsupport::bin_dir;
using testsupport::Scratch;

// Captures the window until `check` finds nothing wrong with it (what it
// found is kept in `problems`) or the deadline passes.
template <typename Check>
bool window_shows(const Xterm& xterm, std::string& problems, Check check) {
  problems = "no window";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto window = xterm.capture()) {
      problems = check(*window);
      if (problems.empty()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

platform::Rgb pixel(const platform::Picture& picture, int x, int y) {
  return picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
}

// Whether two colours are the same but for the rounding of an image's colours.
bool alike(platform::Rgb a, platform::Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) <= 8;
}

TEST(TerminalInXterm, ATextScreenHasTheScreenshotsColoursAndBoxStrokesInEveryCell) {
  if (!have_xterm()) GTEST_SKIP() << "Xvfb or xterm is not installed";
  XServer server;
  if (server.name().empty()) GTEST_SKIP() << "Xvfb did not start";
  struct Case {
    const char* kind;
    int columns;
    const char* term;
  };
  // With the description of 256 colours, and with xterm's usual one, which
  // tells 8; the 40-column screen on double-width lines.
  for (const Case c : {Case{"text80", 80, "xterm-256color"}, Case{"text80", 80, "xterm"},
                       Case{"text40", 40, "xterm-256color"}}) {
    SCOPED_TRACE(std::string(c.kind) + " TERM=" + c.term);
    Scratch scratch;
    // Every code page 437 character in every colour pair, blinking or not;
    // the second round of the 256 codes without blink, so that the box and
    // block characters are seen steadily.
    const auto file = screen_session(scratch, c.kind);
    platform::Session session = platform::load_session(file);
    for (std::size_t i = 256; i < 512; ++i)
      session.machine
          .text[i / static_cast<std::size_t>(c.columns) * platform::max_columns +
                i % static_cast<std::size_t>(c.columns)]
          .attribute &= 0x7F;
    platform::save_session(file, session);
    const platform::Machine& machine = session.machine;
    const platform::Picture screenshot = platform::render_screen(machine);
    std::vector<bool> blinking;
    std::vector<std::uint8_t> codes;
    for (int row = 0; row < 25; ++row)
      for (int column = 0; column < c.columns; ++column) {
        const platform::TextCell& cell =
            machine.text[static_cast<std::size_t>(row * platform::max_columns + column)];
        blinking.push_back((cell.attribute & 0x80) != 0);
        codes.push_back(cell.character);
      }
    Xterm xterm(server, scratch, file, "visit-counter", {}, c.term);
    std::string problems;
    EXPECT_TRUE(window_shows(xterm, problems, [&](const platform::Picture& window) {
      return cell_differences(window, screenshot, c.columns, blinking, codes);
    })) << problems;
  }
}

TEST(TerminalInXterm, PixelsAutoDrawsTheGraphicsScreenAsASixelImageInAnXtermThatHasThem) {
  if (!have_xterm()) GTEST_SKIP() << "Xvfb or xterm is not installed";
  XServer server;
  if (server.name().empty()) GTEST_SKIP() << "Xvfb did not start";
  struct Case {
    const char* geometry;
    int columns;  // the terminal's size
    int rows;
    int image_columns;  // the cells the image covers
    int image_rows;
    int top = 0;  // the cell where it begins (from 0)
    int left = 0;
  };
  // 80x25; 100x32, where the picture takes 99x31 cells and the image 99x29
  // of them: 990 pixels a row, whose RGB bytes are no whole number of 4-byte
  // words; and 132x43, where a picture of 131 columns would be an image of
  // 1310 pixels, wider than xterm draws one: it takes 99x31 cells again, in
  // the middle.
  for (const Case c : {Case{"80x25", 80, 25, 80, 24}, Case{"100x32", 100, 32, 99, 29},
                       Case{"132x43", 132, 43, 99, 29, 6, 16}}) {
    SCOPED_TRACE(c.geometry);
    Scratch scratch;
    // A blue screen with a green box below, a red frame at the top right and
    // a brown diagonal line.
    const auto file = screen_session(scratch, "graphics");
    const platform::Machine machine = platform::load_session(file).machine;
    const platform::Picture screenshot = platform::render_screen(machine);
    Xterm xterm(server, scratch, file, "visit-counter --pixels auto",
                {"-ti", "vt340", "-xrm", "XTerm*decTerminalID: vt340", "-xrm",
                 "XTerm*numColorRegisters: 256"},
                "xterm-256color", c.geometry);
    std::string problems;
    EXPECT_TRUE(window_shows(xterm, problems, [&](const platform::Picture& window) -> std::string {
      // The image covers its cells with pixel rows 0-191: each window pixel
      // shows the screen pixel under it.
      const int cell_width = window.width / c.columns;
      const int cell_height = window.height / c.rows;
      const int width = c.image_columns * cell_width;
      const int height = c.image_rows * cell_height;
      const auto at = [&](int x, int y) {
        return pixel(window, c.left * cell_width + x, c.top * cell_height + y);
      };
      for (int y = 0; y < 192; y += 4)
        for (int x = 0; x < 320; x += 4) {
          const platform::Rgb wanted = pixel(screenshot, x, y);
          // Only where the screen pixel's neighbours have its colour too, so
          // that rounding at the edges of lines does not count.
          bool even = true;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              even = even && pixel(screenshot, std::clamp(x + dx, 0, 319),
                                   std::clamp(y + dy, 0, 199)) == wanted;
          if (!even) continue;
          const platform::Rgb seen = at((2 * x + 1) * width / 640, (2 * y + 1) * height / 384);
          if (!alike(seen, wanted))
            return "screen pixel " + std::to_string(x) + "," + std::to_string(y) +
                   " is not shown in its colour";
        }
      // The frame's top line is one pixel high: an image keeps it thin, where
      // block symbols would make it half a cell.
      int red = 0;
      const platform::Rgb frame = pixel(screenshot, 250, 20);
      for (int y = 0; y < height / 8; ++y) red += alike(at(250 * width / 320, y), frame) ? 1 : 0;
      if (red == 0 || red > 2 * height / 192 + 1)
        return "the frame's top line is " + std::to_string(red) + " window pixels high";
      return "";
    })) << problems;
  }
}

}  // namespace

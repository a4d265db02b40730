/*
 * Starts an xterm on a test X server, reads its window back as pixels and compares them with a
 * screenshot. The constructor has a small shell command write the window's id to a file before the
 * program runs; capture depends on that file, so it gives nothing until the shell has run and the
 * window is mapped. The destructor ends the process. cell_differences needs no X server: from two
 * pictures it matches the colours of a cell first, and only then the strokes at the edges of
 * box-drawing and block characters.
 */
#include "frontends/terminal/xterm_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include "frontends/terminal/tmux_pane.h"

extern char** environ;

namespace frontends::terminal::testing {

namespace {

// An absolute path, because posix_spawn does not search PATH; have_xterm checks the same path that
// is spawned.
constexpr const char* xterm = "/usr/bin/xterm";

// Takes the arguments by value because argv needs writable char pointers: they point into this
// copy, which lives until posix_spawn has returned. The list must not be empty, as argv[0] is the
// path to run. Gives -1 when the process cannot be started.
pid_t spawn(std::vector<std::string> arguments, const posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The guard matters: kill with 0 signals the caller's whole process group, and with -1 every
// process it may signal. A pid of -1 is what a failed spawn leaves. waitpid then blocks until the
// process has ended, so that no zombie stays behind.
void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// How far two colours are apart: the largest difference of a channel.
int distance(platform::Rgb a, platform::Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// A colour the terminal shows for a PC colour is this close to it (the
// 256-colour palette has 95 for the PC's 85, 175 for its 170).
constexpr int near = 20;

std::string hex(platform::Rgb colour) {
  constexpr const char* digits = "0123456789abcdef";
  std::string out = "#";
  for (const int channel : {colour.r, colour.g, colour.b}) {
    // High four bits first, then the low four: 170 is 10 * 16 + 10 and gives "aa", 85 gives "55".
    out += digits[channel >> 4];
    out += digits[channel & 15];
  }
  return out;
}

// One cell of a picture: its pixels as foreground (true) or background, by
// the nearer of the two colours.
struct CellPixels {
  int width = 0;
  int height = 0;
  std::vector<bool> on;
  // Pixels are stored row by row. There is no range check, so callers keep x below width and y
  // below height.
  bool at(int x, int y) const { return on[static_cast<std::size_t>(y * width + x)]; }
};

// The strokes of a cell that meet each of its edges (top, bottom, left,
// right): runs of foreground along a band two pixels deep inside the edge.
std::array<int, 4> edge_strokes(const CellPixels& cell) {
  // A run starts at a set pixel whose predecessor is clear or missing: 0110010 has two runs, a
  // fully set line has one.
  auto runs = [](const std::vector<bool>& line) {
    int count = 0;
    for (std::size_t i = 0; i < line.size(); ++i)
      if (line[i] && (i == 0 || !line[i - 1])) ++count;
    return count;
  };
  std::array<int, 4> strokes{};
  // The two pixel rows or columns of a band are joined by OR, so a stroke that stops one pixel
  // short of the edge still counts, and two strokes count apart only where the gap is clear at
  // both depths. The cell must be at least two pixels wide and high, or the inner index leaves it.
  std::vector<bool> top(static_cast<std::size_t>(cell.width));
  std::vector<bool> bottom(top.size());
  for (int x = 0; x < cell.width; ++x)
    for (int depth = 0; depth < 2; ++depth) {
      top[static_cast<std::size_t>(x)] = top[static_cast<std::size_t>(x)] || cell.at(x, depth);
      bottom[static_cast<std::size_t>(x)] =
          bottom[static_cast<std::size_t>(x)] || cell.at(x, cell.height - 1 - depth);
    }
  std::vector<bool> left(static_cast<std::size_t>(cell.height));
  std::vector<bool> right(left.size());
  for (int y = 0; y < cell.height; ++y)
    for (int depth = 0; depth < 2; ++depth) {
      left[static_cast<std::size_t>(y)] = left[static_cast<std::size_t>(y)] || cell.at(depth, y);
      right[static_cast<std::size_t>(y)] =
          right[static_cast<std::size_t>(y)] || cell.at(cell.width - 1 - depth, y);
    }
  strokes = {runs(top), runs(bottom), runs(left), runs(right)};
  return strokes;
}

CellPixels cell_pixels(const platform::Picture& picture, int row, int column, int width, int height,
                       platform::Rgb foreground, platform::Rgb background) {
  CellPixels cell{width, height, std::vector<bool>(static_cast<std::size_t>(width * height))};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const platform::Rgb pixel = picture.pixels[static_cast<std::size_t>(
          (row * height + y) * picture.width + column * width + x)];
      // A pixel equally far from both colours counts as background, since the comparison is
      // strict.
      cell.on[static_cast<std::size_t>(y * width + x)] =
          distance(pixel, foreground) < distance(pixel, background);
    }
  return cell;
}

}  // namespace

bool have_xterm() {
  return XServer::installed() && access(xterm, X_OK) == 0;
}

Xterm::Xterm(const XServer& server, const testsupport::Scratch& scratch,
             const std::filesystem::path& session, const std::string& program,
             const std::vector<std::string>& options, const std::string& term,
             const std::string& geometry)
    : display_(server.name()), window_file_(scratch.path("xterm.window")) {
  // Without a display nothing is started: pid_ stays -1, so the destructor has nothing to stop,
  // and capture returns none.
  if (display_.empty()) return;
  // The shell in the xterm writes down the window's id, which xterm hands
  // it in WINDOWID, then plays; the window stays as `course play` left it.
  const std::string command = "echo $WINDOWID >" + quoted(window_file_.string()) +
                              "; TERM=" + term + " exec " +
                              quoted((testsupport::bin_dir() / "course").string()) + " play " +
                              quoted(session.string()) + " " + program + " --display terminal";
  // With "-b 0" there is no inner border, so the text area fills the window and cell_differences
  // can divide its size evenly into cells.
  std::vector<std::string> arguments = {xterm,
                                        "-display",
                                        display_,
                                        "-b",
                                        "0",
                                        "-fa",
                                        "DejaVu Sans Mono:antialias=false",
                                        "-fs",
                                        "12",
                                        "-geometry",
                                        geometry + "+0+0",
                                        "-hold"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  // This must come last: xterm takes everything after -e as the command to run, so an option
  // placed behind it would go to the shell.
  arguments.insert(arguments.end(), {"-e", "/bin/sh", "-c", command});
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 is opened on /dev/null in the child only; the test's own standard error is
  // unchanged.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_ = spawn(arguments, &actions);
  posix_spawn_file_actions_destroy(&actions);
}

Xterm::~Xterm() {
  stop(pid_);
}

// Opens a connection of its own on each call and keeps no state, so a caller can ask again until a
// picture comes. None stands for a missing or unfinished id file, a display that does not open, a
// window not viewable yet or a failed read.
std::optional<platform::Picture> Xterm::capture() const {
  const std::string id = testsupport::read_file(window_file_);
  // The newline is the last thing echo writes, so an id without it may still be incomplete and is
  // not used.
  if (display_.empty() || id.empty() || id.back() != '\n') return std::nullopt;
  Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return std::nullopt;
  std::optional<platform::Picture> picture;
  const Window window = std::strtoul(id.c_str(), nullptr, 10);
  XWindowAttributes attributes{};
  // XGetWindowAttributes returns zero on failure. The map state is checked because XGetImage on an
  // unmapped window raises a BadMatch error, which Xlib's default handler answers by ending the
  // process.
  if (XGetWindowAttributes(display, window, &attributes) != 0 &&
      attributes.map_state == IsViewable) {
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image != nullptr) {
      picture.emplace();
      picture->width = attributes.width;
      picture->height = attributes.height;
      picture->pixels.reserve(static_cast<std::size_t>(picture->width * picture->height));
      for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x) {
          const unsigned long pixel = XGetPixel(image, x, y);
          // The shifts expect red in bits 16-23, green in 8-15 and blue in 0-7, the usual layout
          // of a 24-bit TrueColor visual.
          picture->pixels.push_back({static_cast<std::uint8_t>((pixel & image->red_mask) >> 16),
                                     static_cast<std::uint8_t>((pixel & image->green_mask) >> 8),
                                     static_cast<std::uint8_t>(pixel & image->blue_mask)});
        }
      XDestroyImage(image);
    }
  }
  XCloseDisplay(display);
  return picture;
}

std::string cell_differences(const platform::Picture& window, const platform::Picture& screenshot,
                             int columns, const std::vector<bool>& blinking,
                             const std::vector<std::uint8_t>& codes) {
  constexpr int rows = 25;
  if (window.width % columns != 0 || window.height % rows != 0 || screenshot.width != 640 ||
      screenshot.height != 400)
    return "the window is " + std::to_string(window.width) + "x" + std::to_string(window.height) +
           " pixels, not a whole number of pixels for each of " + std::to_string(columns) +
           "x25 cells\n";
  // A window of 800x500 pixels with 80 columns, for example, has cells of 10x20, while the
  // screenshot's are 8x16. The sizes may differ, which is why pixels are not compared one to one.
  const int width = window.width / columns;
  const int shot_width = screenshot.width / columns;  // 8 pixels a cell, 16 on 40 columns
  const int height = window.height / rows;
  std::string problems;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      const std::size_t index = static_cast<std::size_t>(row * columns + column);
      // The screenshot's cell: its background, and its foreground where the glyph has pixels.
      std::map<std::uint32_t, int> count;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < shot_width; ++x) {
          const platform::Rgb p = screenshot.pixels[static_cast<std::size_t>(
              (row * 16 + y) * screenshot.width + column * shot_width + x)];
          // The colour is packed into one number as the key, so the map drops duplicates and
          // yields the colours in ascending order: black, if present, comes first.
          ++count[(static_cast<std::uint32_t>(p.r) << 16) | (p.g << 8) | p.b];
        }
      std::vector<platform::Rgb> colours;
      for (const auto& [rgb, n] : count)
        colours.push_back({static_cast<std::uint8_t>(rgb >> 16),
                           static_cast<std::uint8_t>((rgb >> 8) & 255),
                           static_cast<std::uint8_t>(rgb & 255)});
      std::map<std::size_t, int> shown;  // how many pixels of the window show each colour
      int strange = 0;
      platform::Rgb strange_colour{};
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const platform::Rgb pixel = window.pixels[static_cast<std::size_t>(
              (row * height + y) * window.width + column * width + x)];
          bool found = false;
          // The search ends at the first colour close enough, so a pixel counts for one colour
          // only.
          for (std::size_t k = 0; k < colours.size() && !found; ++k)
            if (distance(pixel, colours[k]) <= near) {
              ++shown[k];
              found = true;
            }
          if (!found) {
            ++strange;
            strange_colour = pixel;
          }
        }
      const std::string place =
          "row " + std::to_string(row + 1) + " column " + std::to_string(column + 1) + ": ";
      if (strange > 0) {
        problems += place + std::to_string(strange) + " pixels of " + hex(strange_colour) +
                    ", a colour the screenshot's cell lacks\n";
        // One line is enough for such a cell; its missing colours and strokes are not looked at.
        continue;
      }
      // A blinking cell of two colours may lack one of them, whichever it is. A cell of a single
      // colour must show it even when it blinks.
      for (std::size_t k = 0; k < colours.size(); ++k)
        if (!shown.contains(k) && !(blinking[index] && colours.size() == 2))
          problems += place + "no pixel of " + hex(colours[k]) + "\n";
      // Box-drawing and block characters: the strokes that meet each edge.
      const std::uint8_t code = codes[index];
      // A cell of one colour has no strokes to tell from a background, and a blinking one may be
      // caught with its glyph hidden.
      if (colours.size() == 2 && !blinking[index] && code >= 0xB3 && code <= 0xDF) {
        // The runs of either colour along an edge tell the strokes: which of
        // the two is taken for them does not matter, as long as both
        // pictures take the same.
        const platform::Rgb first = colours[0];
        const platform::Rgb second = colours[1];
        // Both pictures are split by the screenshot's two colours. Take code 0xB3, a single
        // vertical line, in grey on black: black sorts first and so counts as the foreground,
        // giving two runs at the top and bottom, either side of the line, and one at the left and
        // right: 2211.
        const CellPixels drawn =
            cell_pixels(screenshot, row, column, shot_width, 16, first, second);
        const CellPixels seen = cell_pixels(window, row, column, width, height, first, second);
        if (edge_strokes(drawn) != edge_strokes(seen)) {
          const auto a = edge_strokes(drawn);
          const auto b = edge_strokes(seen);
          // The window's counts come first, the screenshot's after "not".
          problems += place + "code " + std::to_string(code) + " meets its edges (top, bottom, " +
                      "left, right) with " + std::to_string(b[0]) + std::to_string(b[1]) +
                      std::to_string(b[2]) + std::to_string(b[3]) + " strokes, not " +
                      std::to_string(a[0]) + std::to_string(a[1]) + std::to_string(a[2]) +
                      std::to_string(a[3]) + "\n";
        }
      }
    }
  return problems;
}

}  // namespace frontends::terminal::testing

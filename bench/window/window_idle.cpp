// window-idle: what the window front end costs while nothing happens, and how
// fast it answers a key, on a display of its own (an Xvfb server this bench
// starts), for this build's `course` and, with --baseline, another build's in
// the same run:
//
//   idle with a blinking cursor   text-entry waiting at its field on the
//                                 80-column screen: share of a core, wake-ups
//                                 a second (context switches of every thread),
//                                 threads and resident memory of the window
//   idle with no cursor           the same on the 320x200 screen, where no
//                                 cursor blinks; and again on SDL's offscreen
//                                 driver, which has no events to wait for
//   key to screen                 a key sent to the window (median and p99)
//                                 to the typed character's pixels on the
//                                 display; one frame is 16.7 ms
//   key to screen against X      with --reference PATH (x-row-echo): the
//                                 window's key to screen and that of a plain
//                                 X client that draws one row again a key,
//                                 by turns, --rounds times; the rows of
//                                 bench/run's table with min / median / max;
//                                 with --baseline, that build's window too
//                                 in the same rounds
//
// usage: window-idle [--course PATH] [--baseline PATH] [--reference PATH] [--rounds N]
//                    [--seconds N] [--keys N]
// One line a figure on standard output, the ratio to the baseline beside it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures/measure.h"

extern char** environ;

namespace {

using figures::percentile;

using Clock = std::chrono::steady_clock;

#ifndef COURSE_BIN_DIR
#define COURSE_BIN_DIR ""
#endif

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "window-idle: %s\n", what.c_str());
  std::exit(1);
}

pid_t spawn(const std::vector<std::string>& args, const std::string& err_file, int keep_fd = -1) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&actions, keep_fd, keep_fd);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid < 0) fail("cannot start " + args[0]);
  return pid;
}

void end(pid_t pid) {
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// An Xvfb server on a free display, for as long as this object lives.
class XServer {
 public:
  explicit XServer(const std::filesystem::path& folder) {
    int fds[2];
    if (pipe(fds) != 0) fail("cannot make a pipe");
    pid_ = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                  "1280x1024x24", "-nolisten", "tcp"},
                 (folder / "xvfb.log").string(), fds[1]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) fail("Xvfb did not start (see " + (folder / "xvfb.log").string() + ")");
    name_ = ":" + number;
  }
  ~XServer() { end(pid_); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Nanoseconds on a CPU of every thread of a process so far.
double cpu_seconds(pid_t pid) {
  double total = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
    total += std::atof(read_file(task.path() / "schedstat").c_str()) / 1e9;
  return total;
}

// A number from /proc/PID/status ("Threads", "VmRSS" in kB).
long status_value(pid_t pid, const std::string& key) {
  std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(key + ":")) return std::atol(line.c_str() + key.size() + 1);
  return 0;
}

long switches(pid_t pid) {
  return figures::look_at(pid).switches;
}

struct Idle {
  double core_share = 0;  // of one core
  double wakeups = 0;     // a second
  long threads = 0;
  double rss_mb = 0;
};

Idle measure_idle(pid_t pid, double seconds) {
  const double cpu = cpu_seconds(pid);
  const long woken = switches(pid);
  const auto began = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double took = std::chrono::duration<double>(Clock::now() - began).count();
  Idle idle;
  idle.core_share = (cpu_seconds(pid) - cpu) / took;
  idle.wakeups = static_cast<double>(switches(pid) - woken) / took;
  idle.threads = status_value(pid, "Threads");
  idle.rss_mb = static_cast<double>(status_value(pid, "VmRSS")) / 1024.0;
  return idle;
}

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void run(const std::string& command) {
  if (std::system((command + " >/dev/null").c_str()) != 0) fail("failed: " + command);
}

// A session in which text-entry edits one 30-character field on `screen`.
std::string text_entry_session(const std::string& course, const std::filesystem::path& file,
                               const std::string& screen) {
  run(shell_quoted(course) + " session new " + shell_quoted(file.string()));
  run(shell_quoted(course) + " session set " + shell_quoted(file.string()) + " screen=" + screen +
      " next_program= module_arg[1]=1 module_arg[2]=3 module_arg[3]=2 module_arg[4]=30");
  return file.string();
}

// The window of `course play` on the display, once it is mapped.
Window find_window(Display* x, const std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) != 0) {
      for (unsigned int i = 0; i < count; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes{};
        if (XFetchName(x, children[i], &name) != 0 && name != nullptr) {
          const bool ours = std::strncmp(name, "course: ", 8) == 0;
          XFree(name);
          if (ours && XGetWindowAttributes(x, children[i], &attributes) != 0 &&
              attributes.map_state == IsViewable) {
            const Window found = children[i];
            XFree(children);
            return found;
          }
        }
      }
      if (children) XFree(children);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

void send_key(Display* x, Window window, KeySym symbol) {
  XKeyEvent key{};
  key.display = x;
  key.window = window;
  key.root = DefaultRootWindow(x);
  key.subwindow = None;
  key.time = CurrentTime;
  key.same_screen = True;
  key.keycode = XKeysymToKeycode(x, symbol);
  key.type = KeyPress;
  XSendEvent(x, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
  key.type = KeyRelease;
  XSendEvent(x, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
  XFlush(x);
}

// The pixels of a band of the window, as bytes to compare.
std::vector<char> pixels(Display* x, Window window, int y, int width, int height) {
  XImage* image = XGetImage(x, window, 0, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<char> bytes(image->data, image->data + image->bytes_per_line * image->height);
  XDestroyImage(image);
  return bytes;
}

// The glyph rows of every text row (the top 12 of 16 units: the blinking
// cursor's scan lines 6 and 7 are left out), one band each.
std::vector<std::vector<char>> glyph_rows(Display* x, Window window, int width, int scale) {
  std::vector<std::vector<char>> rows;
  for (int row = 0; row < 25; ++row)
    rows.push_back(pixels(x, window, row * 16 * scale, width, 12 * scale));
  return rows;
}

// Sleeps until the display reports damage to the window or `limit` passes.
// The damage is what a compositor waits for: the harness waits on it rather
// than spinning on XGetImage, which, on a loaded machine, made the harness a
// busy process that every woken one preempted, the tail its own.
void wait_for_damage(Display* x, int damage_event, Clock::time_point limit) {
  while (Clock::now() < limit) {
    while (XPending(x) > 0) {
      XEvent event{};
      XNextEvent(x, &event);
      if (event.type == damage_event + XDamageNotify) return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now());
    pollfd p{ConnectionNumber(x), POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::max<long>(1, left.count())));
  }
}

// Types a letter and a Backspace by turns; each time, the time from the key
// sent to the changed pixels of the field's row on the display (looked at
// after each damage the window reports).
std::vector<double> key_to_screen(Display* x, Window window, int keys) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(x, window, &attributes);
  const int scale = std::max(1, std::min(attributes.width / 640, attributes.height / 400));
  const int width = 640 * scale;
  int damage_event = 0, damage_error = 0;
  if (XDamageQueryExtension(x, &damage_event, &damage_error) == 0)
    fail("the display has no damage extension");
  const Damage damage = XDamageCreate(x, window, XDamageReportNonEmpty);
  const auto settle = [&] { XDamageSubtract(x, damage, None, None); };
  // The first letter finds the field's row.
  const auto before = glyph_rows(x, window, width, scale);
  send_key(x, window, XK_a);
  int field = -1;
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  while (field < 0 && Clock::now() < deadline) {
    const auto now = glyph_rows(x, window, width, scale);
    for (int row = 0; row < 25 && field < 0; ++row)
      if (now[static_cast<std::size_t>(row)] != before[static_cast<std::size_t>(row)]) field = row;
  }
  if (field < 0) fail("the window did not show a typed key");
  std::vector<double> latency;
  for (int i = 1; i <= keys; ++i) {
    const int y = field * 16 * scale;
    settle();
    const auto shown = pixels(x, window, y, width, 12 * scale);
    const auto sent = Clock::now();
    send_key(x, window, i % 2 == 1 ? XK_BackSpace : XK_a);
    const auto limit = sent + std::chrono::seconds(2);
    bool changed = false;
    while (!changed && Clock::now() < limit) {
      wait_for_damage(x, damage_event, limit);
      settle();
      changed = pixels(x, window, y, width, 12 * scale) != shown;
    }
    if (!changed) fail("no answer to a key");
    latency.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
  }
  XDamageDestroy(x, damage);
  XSync(x, False);
  return latency;
}

struct Figures {
  Idle blinking;
  Idle still;
  Idle offscreen;  // the 320x200 screen again, on SDL's offscreen driver
  std::vector<double> latency;
  std::string noise;  // what the window wrote on standard error
};

Figures measure(const std::string& course, const XServer& display,
                const std::filesystem::path& folder, const std::string& tag, double seconds,
                int keys) {
  setenv("DISPLAY", display.name().c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("WAYLAND_DISPLAY");
  Display* x = XOpenDisplay(display.name().c_str());
  if (x == nullptr) fail("cannot open display " + display.name());
  Figures figures;
  for (const std::string screen : {"text80", "graphics"}) {
    const auto file =
        text_entry_session(course, folder / (tag + "-" + screen + ".session"), screen);
    const std::string err = (folder / (tag + "-" + screen + ".err")).string();
    const pid_t play = spawn({course, "play", file, "text-entry", "--display", "window"}, err);
    const Window window = find_window(x, std::chrono::seconds(10));
    if (window == 0) fail("no window appeared for " + course + ": " + read_file(err));
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the first screen drawn
    if (screen == "text80") {
      figures.blinking = measure_idle(play, seconds);
      figures.latency = key_to_screen(x, window, keys);
      figures.noise = read_file(err);
    } else {
      figures.still = measure_idle(play, seconds);
    }
    end(play);
  }
  XCloseDisplay(x);
  // A driver with no events of its own: SDL would look at its queue every
  // millisecond.
  const auto file = text_entry_session(course, folder / (tag + "-offscreen.session"), "graphics");
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const pid_t play = spawn({course, "play", file, "text-entry", "--display", "window"},
                           (folder / (tag + "-offscreen.err")).string());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  figures.offscreen = measure_idle(play, seconds);
  end(play);
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_AUDIODRIVER");
  return figures;
}

std::string ratio(double value, double baseline) {
  if (baseline <= 0) return value <= 0 ? "ratio 1" : "ratio -";
  char text[32];
  std::snprintf(text, sizeof text, "ratio %.3g", value / baseline);
  return text;
}

void print_idle(const char* what, const Idle& idle, const std::optional<Idle>& base) {
  std::printf("window, idle %s: %.3f %% of a core, %.1f wake-ups a second, %ld threads, %.1f MB\n",
              what, idle.core_share * 100, idle.wakeups, idle.threads, idle.rss_mb);
  if (base) {
    std::printf(
        "  baseline: %.3f %% of a core, %.1f wake-ups a second, %ld threads, %.1f MB (%s, %s, %s, "
        "%s)\n",
        base->core_share * 100, base->wakeups, base->threads, base->rss_mb,
        ratio(idle.core_share, base->core_share).c_str(),
        ratio(idle.wakeups, base->wakeups).c_str(),
        ratio(static_cast<double>(idle.threads), static_cast<double>(base->threads)).c_str(),
        ratio(idle.rss_mb, base->rss_mb).c_str());
  }
}

struct Rounds {
  std::vector<double> median, p99;
};

std::string spread(std::vector<double> values, const char* unit) {
  std::sort(values.begin(), values.end());
  return figures::fixed(values.front(), 2) + " / " + figures::fixed(figures::median(values), 2) +
         " / " + figures::fixed(values.back(), 2) + unit;
}

// The window over text-entry's field and the reference client by turns:
// each round the keys of one, then of the other.
void against_reference(const std::string& course, const std::string& baseline,
                       const std::string& reference, const XServer& display,
                       const std::filesystem::path& folder, int rounds, int keys) {
  setenv("DISPLAY", display.name().c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  Display* x = XOpenDisplay(display.name().c_str());
  if (x == nullptr) fail("cannot open display " + display.name());
  Rounds window, before, client;
  const auto one = [&](const std::vector<std::string>& args, const std::string& err, Rounds& into) {
    const pid_t pid = spawn(args, err);
    const Window shown = find_window(x, std::chrono::seconds(10));
    if (shown == 0) fail("no window appeared for " + args[0] + ": " + read_file(err));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::vector<double> latency = key_to_screen(x, shown, keys);
    end(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the window gone
    into.median.push_back(percentile(latency, 0.5));
    into.p99.push_back(percentile(latency, 0.99));
  };
  for (int round = 0; round < rounds; ++round) {
    const auto file = text_entry_session(
        course, folder / ("round" + std::to_string(round) + ".session"), "text80");
    one({course, "play", file, "text-entry", "--display", "window"},
        (folder / "round-window.err").string(), window);
    one({reference}, (folder / "round-reference.err").string(), client);
    if (baseline.empty()) continue;
    const auto base_file = text_entry_session(
        baseline, folder / ("round" + std::to_string(round) + "-baseline.session"), "text80");
    one({baseline, "play", base_file, "text-entry", "--display", "window"},
        (folder / "round-baseline.err").string(), before);
  }
  XCloseDisplay(x);
  const auto ratios = [](const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size(); ++i) r.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return r;
  };
  const std::string how = " (min / median / max of " + std::to_string(rounds) + " rounds of " +
                          std::to_string(keys) + " keys)";
  const std::string against = " (an X client that puts one 1280x32 row a key)";
  figures::row("key to screen, window, text screen, p99" + how, spread(window.p99, " ms"),
               spread(client.p99, " ms") + against, spread(ratios(window.p99, client.p99), "x"),
               "within 2x");
  figures::row("key to screen, window, text screen, median" + how, spread(window.median, " ms"),
               spread(client.median, " ms") + against,
               spread(ratios(window.median, client.median), "x"), "");
  if (baseline.empty()) return;
  const std::string base = " (the baseline build's window, in the same rounds)";
  figures::row("key to screen, window, text screen, p99, against the baseline" + how,
               spread(window.p99, " ms"), spread(before.p99, " ms") + base,
               spread(ratios(window.p99, before.p99), "x"), "");
  figures::row("key to screen, baseline window, text screen, p99" + how, spread(before.p99, " ms"),
               spread(client.p99, " ms") + against, spread(ratios(before.p99, client.p99), "x"),
               "");
}

}  // namespace

int main(int argc, char** argv) {
  std::string course = std::string(COURSE_BIN_DIR) + "/course";
  std::string baseline;
  std::string reference;
  int rounds = 5;
  double seconds = 5;
  int keys = 100;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--course" && i + 1 < argc)
      course = argv[++i];
    else if (arg == "--baseline" && i + 1 < argc)
      baseline = argv[++i];
    else if (arg == "--reference" && i + 1 < argc)
      reference = argv[++i];
    else if (arg == "--rounds" && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--seconds" && i + 1 < argc)
      seconds = std::max(1.0, std::atof(argv[++i]));
    else if (arg == "--keys" && i + 1 < argc)
      keys = std::max(2, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr,
                   "usage: window-idle [--course PATH] [--baseline PATH] [--reference PATH]\n"
                   "                   [--rounds N] [--seconds N] [--keys N]\n"
                   "  --baseline PATH   another build's course, measured in the same run\n"
                   "  --reference PATH  x-row-echo: key to screen against it, --rounds times\n"
                   "                    (and the baseline's window in the same rounds)\n");
      return 2;
    }
  }
  char folder_template[] = "/tmp/window-idle-XXXXXX";
  if (!mkdtemp(folder_template)) fail("cannot make a scratch folder");
  const std::filesystem::path folder = folder_template;
  std::optional<Figures> base;
  Figures figures;
  {
    const XServer display(folder);
    if (!baseline.empty()) base = measure(baseline, display, folder, "baseline", seconds, keys);
    figures = measure(course, display, folder, "this", seconds, keys);
    if (!reference.empty())
      against_reference(course, baseline, reference, display, folder, rounds, keys);
  }
  std::filesystem::remove_all(folder);

  print_idle("with a blinking cursor", figures.blinking,
             base ? std::optional(base->blinking) : std::nullopt);
  print_idle("with no cursor", figures.still, base ? std::optional(base->still) : std::nullopt);
  print_idle("with no cursor, offscreen driver", figures.offscreen,
             base ? std::optional(base->offscreen) : std::nullopt);
  const double median = percentile(figures.latency, 0.5), p99 = percentile(figures.latency, 0.99);
  std::printf("window, key to screen: %.2f / %.2f ms (median / p99), one frame 16.7 ms\n", median,
              p99);
  if (base) {
    const double base_median = percentile(base->latency, 0.5);
    const double base_p99 = percentile(base->latency, 0.99);
    std::printf("  baseline: %.2f / %.2f ms (%s, %s)\n", base_median, base_p99,
                ratio(median, base_median).c_str(), ratio(p99, base_p99).c_str());
  }
  const auto lines = [](const std::string& text) {
    return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
  };
  std::printf("window, lines on standard error at start and idle: %ld", lines(figures.noise));
  if (base) std::printf(" (baseline %ld)", lines(base->noise));
  std::printf("\n");
  return 0;
}

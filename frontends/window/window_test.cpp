// The window front end: its keys and sounds, and `course play --display
// window` on SDL's offscreen driver, compared with `course session screenshot`.
#include "frontends/window/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "frontends/host/final_wait.h"
#include "frontends/window/cursor.h"
#include "frontends/window/keymap.h"
#include "frontends/window/sound.h"
#include "frontends/window/x_keys.h"
#include "platform/launch.h"
#include "platform/live.h"
#include "platform/render.h"
#include "platform/session.h"
#include "testsupport/course.h"
#include "testsupport/keys.h"
#include "testsupport/png_image.h"
#include "testsupport/x_server.h"

extern char** environ;

namespace {

using namespace frontends::window;
using namespace testsupport;
using Clock = std::chrono::steady_clock;

TEST(WindowKeys, ScanCodesBecomePcKeys) {
  const std::vector<std::tuple<SDL_Scancode, Uint16, std::string>> cases = {
      {SDL_SCANCODE_F1, KMOD_NONE, extended_key(59)},
      {SDL_SCANCODE_F10, KMOD_NONE, extended_key(68)},
      {SDL_SCANCODE_F1, KMOD_LSHIFT, extended_key(84)},
      {SDL_SCANCODE_LEFT, KMOD_NONE, extended_key(75)},
      {SDL_SCANCODE_RIGHT, KMOD_NONE, extended_key(77)},
      {SDL_SCANCODE_UP, KMOD_NONE, extended_key(72)},
      {SDL_SCANCODE_DOWN, KMOD_NONE, extended_key(80)},
      {SDL_SCANCODE_INSERT, KMOD_NONE, extended_key(82)},
      {SDL_SCANCODE_DELETE, KMOD_NONE, extended_key(83)},
      {SDL_SCANCODE_HOME, KMOD_NONE, extended_key(71)},
      {SDL_SCANCODE_END, KMOD_NONE, extended_key(79)},
      {SDL_SCANCODE_RETURN, KMOD_NONE, "\r"},
      {SDL_SCANCODE_BACKSPACE, KMOD_NONE, "\b"},
      {SDL_SCANCODE_TAB, KMOD_NONE, "\t"},
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, "\x1b"},
      {SDL_SCANCODE_C, KMOD_LCTRL, "\x03"},
      // Characters arrive as text input, not as presses.
      {SDL_SCANCODE_A, KMOD_NONE, ""},
      {SDL_SCANCODE_SPACE, KMOD_NONE, ""},
  };
  for (const auto& [scancode, modifiers, key] : cases)
    EXPECT_EQ(pc_key_for_press(scancode, modifiers), key) << SDL_GetScancodeName(scancode);
  EXPECT_EQ(pc_keys_for_text("a Q"), "a Q");
  EXPECT_EQ(pc_keys_for_text("é£"), "\x82\x9c");
  EXPECT_EQ(pc_keys_for_text("€x"), "x");  // no code page 437 code: left out
}

// The cursor is drawn only inside the screen: the live area is written by
// the programs, and a front end must not read past the text cells on an odd
// row or column (0, past the last row, past the width of the screen).
TEST(WindowCursor, OnlyACursorInsideTheScreenIsShown) {
  struct Case {
    int width, row, column;
    std::optional<std::size_t> cell;  // the cursor's cell, or none shown
  };
  const Case cases[] = {
      {80, 1, 1, 0},
      {80, 25, 80, 24 * 80 + 79},
      {40, 25, 40, 24 * 80 + 39},
      {80, 0, 1, {}},
      {80, 1, 0, {}},
      {80, 26, 1, {}},
      {80, 1, 81, {}},
      {40, 3, 41, {}},
      {80, 255, 255, {}},
      {7, 2, 80, 80 + 79},  // an odd width is taken as 80, as the screen is drawn
  };
  for (const Case& c : cases) {
    platform::Machine machine;
    machine.mode = platform::Mode::text;
    machine.cursor_visible = 1;
    machine.width = static_cast<std::uint8_t>(c.width);
    machine.cursor_row = static_cast<std::uint8_t>(c.row);
    machine.cursor_column = static_cast<std::uint8_t>(c.column);
    const auto place = cursor_place(machine);
    SCOPED_TRACE(std::to_string(c.width) + " columns, row " + std::to_string(c.row) + ", column " +
                 std::to_string(c.column));
    ASSERT_EQ(place.has_value(), c.cell.has_value());
    if (place) {
      EXPECT_EQ(place->cell, *c.cell);
      EXPECT_LT(place->cell, machine.text.size());
    }
  }
  platform::Machine hidden;
  hidden.cursor_visible = 0;
  EXPECT_FALSE(cursor_place(hidden));
  platform::Machine graphics;
  graphics.cursor_visible = 1;
  graphics.mode = platform::Mode::graphics;
  EXPECT_FALSE(cursor_place(graphics));
}

TEST(WindowSound, NotesBecomeSquareWaves) {
  const std::vector<std::int16_t> samples =
      square_wave({platform::Note{441, 0.1, 0.05}, platform::Note{0, 0.01, 0}});
  ASSERT_EQ(samples.size(), 4410u + 2205u + 441u);
  // 441 Hz: 100 samples a period, half of them high.
  EXPECT_GT(samples[0], 0);
  EXPECT_GT(samples[49], 0);
  EXPECT_LT(samples[50], 0);
  EXPECT_LT(samples[99], 0);
  EXPECT_GT(samples[100], 0);
  for (std::size_t i = 4410; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << i;
  EXPECT_EQ(square_wave(beep_notes()).size(), 11025u);
}

// Standard error (the descriptor) of this process while `action` runs.
std::string standard_error_of(const std::function<void()>& action) {
  std::fflush(stderr);
  char name[] = "/tmp/window-test-stderr-XXXXXX";
  const int file = mkstemp(name);
  const int saved = dup(2);
  dup2(file, 2);
  action();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  close(file);
  unlink(name);
  return text.str();
}

// The audio device is opened at the first sound, and on a machine without one
// the sound library's reports are kept quiet and the speaker says once that
// sound is off. (On a machine with a sound card it says nothing.)
TEST(WindowSound, TheSpeakerOpensAtTheFirstSoundAndSaysOnceThatSoundIsOff) {
  for (const char* driver : {"alsa", "dummy"}) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    std::ostringstream notes;
    std::string noise = standard_error_of([&] {
      Speaker speaker(notes);
      EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << driver << ": opened with no sound";
      speaker.beep();
      speaker.play("T120 L8 C D E");
      speaker.beep();
    });
    EXPECT_EQ(noise.find("ALSA lib"), std::string::npos) << driver << ": " << noise;
    EXPECT_EQ(noise, "") << driver;
    const std::string said = notes.str();
    if (!said.empty()) {
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_TRUE(said.starts_with("course play: sound is off")) << said;
    }
    if (std::string(driver) == "dummy") {
      EXPECT_EQ(said, "");
    }
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);  // closed with the speaker
}

using Image = testsupport::RgbImage;
using testsupport::read_png;

std::optional<Image> read_ppm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  Image out;
  int maximum = 0;
  if (!(in >> magic >> out.width >> out.height >> maximum) || magic != "P6" || maximum != 255)
    return std::nullopt;
  in.get();
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  if (!in.read(reinterpret_cast<char*>(out.rgb.data()),
               static_cast<std::streamsize>(out.rgb.size())))
    return std::nullopt;
  return out;
}

// Whether the window shows the screenshot at an integer scale, pixel for pixel.
bool shows(const Image& window, const Image& screenshot) {
  if (window.width % screenshot.width != 0) return false;
  const int scale = window.width / screenshot.width;
  if (window.height != screenshot.height * scale) return false;
  for (int y = 0; y < window.height; ++y)
    for (int x = 0; x < window.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (window.rgb[static_cast<std::size_t>((y * window.width + x) * 3 + c)] !=
            screenshot.rgb[static_cast<std::size_t>(
                ((y / scale) * screenshot.width + x / scale) * 3 + c)])
          return false;
  return true;
}

// An X server of the test's own (Xvfb), for the window on SDL's X11 driver,
// whose connection the window polls; DISPLAY points at it while it lives. No
// display where Xvfb is not installed.
class XServer {
 public:
  XServer() {
    if (!server_.name().empty()) setenv("DISPLAY", server_.name().c_str(), 1);
  }
  ~XServer() { unsetenv("DISPLAY"); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool up() const { return !server_.name().empty(); }

 private:
  testsupport::XServer server_{"1024x768x24"};
};

// The video drivers the window is tried on: one with no events of its own
// and X11, whose connection the window polls beside the programs' news.
const std::vector<const char*> drivers = {"offscreen", "x11"};

// `course play` in the background with SDL's offscreen driver.
class Played {
 public:
  Played(const Scratch& scratch, const std::vector<std::string>& args,
         const char* driver = "offscreen") {
    setenv("SDL_VIDEODRIVER", driver, 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::string> all = {(bin_dir() / "course").string(), "play"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, scratch.path("stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Played() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  void signal(int number) const { kill(pid_, number); }
  // The exit status, once it has ended (waiting up to `limit`).
  std::optional<int> wait(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!status_ && Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_)
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

class WindowScreens : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {};

TEST_P(WindowScreens, TheWindowShowsTheScreenshotOfTheSession) {
  const std::string kind = std::get<0>(GetParam());
  const char* driver = std::get<1>(GetParam());
  std::optional<XServer> x;
  if (std::string(driver) == "x11" && !x.emplace().up()) GTEST_SKIP() << "Xvfb is not installed";
  Scratch scratch;
  const std::string prompt = kind == "text80" ? "2560" : "2520";
  Session session(
      scratch,
      {"screen=" + kind, "screen@1,1=Hello ╔═╗ ☺", "screen@12,3=░▒▓ x", "pause_mode=1",
       "prompt_text=Press SPACE", "prompt_pos=" + prompt,
       "screen@" + prompt.substr(0, 2) + "," + prompt.substr(2) + "=Press SPACE", "next_program="});
  const CourseRun shot =
      course({"session", "screenshot", session.file().string(), scratch.path("shot.png").string()});
  ASSERT_EQ(shot.status, 0) << shot.err;
  const auto screenshot = read_png(scratch.path("shot.png"));
  ASSERT_TRUE(screenshot);

  const auto capture = scratch.path("window.ppm");
  Played play(scratch,
              {session.file().string(), "visit-counter", "--display", "window", "--scale", "1",
               "--capture", capture.string()},
              driver);
  ASSERT_TRUE(play.started());
  bool same = false;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!same && Clock::now() < deadline) {
    if (const auto window = read_ppm(capture)) same = shows(*window, *screenshot);
    if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_TRUE(same) << scratch.read("stderr");
  if (const auto window = read_ppm(capture)) {
    EXPECT_EQ(window->width, 640);  // 640x400 at scale 1, whatever the screen
    EXPECT_EQ(window->height, 400);
  }
  // A stop signal ends the run; the session stays as the program's start saved it.
  play.signal(SIGTERM);
  EXPECT_EQ(play.wait(std::chrono::seconds(5)), 128 + SIGTERM) << scratch.read("stderr");
  EXPECT_NE(scratch.read("stderr").find("the session is kept"), std::string::npos);
  EXPECT_EQ(session.show()["screen"]["rows"][0].get<std::string>().substr(0, 5), "Hello");
}

INSTANTIATE_TEST_SUITE_P(Kinds, WindowScreens,
                         ::testing::Combine(::testing::Values("text80", "text40", "graphics"),
                                            ::testing::ValuesIn(drivers)),
                         [](const auto& param_info) {
                           return std::string(std::get<0>(param_info.param)) + "_" +
                                  std::get<1>(param_info.param);
                         });

TEST(WindowPlay, TheRunEndingClosesTheWindow) {
  for (const char* driver : drivers) {
    std::optional<XServer> x;
    if (std::string(driver) == "x11" && !x.emplace().up()) continue;
    Scratch scratch;
    Session session(scratch, {"pause_mode=0", "next_program="});
    Played play(scratch, {session.file().string(), "visit-counter", "--display", "window"}, driver);
    ASSERT_TRUE(play.started());
    EXPECT_EQ(play.wait(std::chrono::seconds(5)), 0) << driver << ": " << scratch.read("stderr");
    EXPECT_EQ(session.show()["program"]["state"], "handed over") << driver;
  }
}

// Keys that come from the display wake the window and reach the program, also
// those that come while it draws the last: on the graphics screen no blinking
// cursor wakes the window later, so a key left behind would wait for ever.
TEST(WindowPlay, KeysTypedOnTheDisplayAllReachTheProgram) {
  XServer server;
  if (!server.up()) GTEST_SKIP() << "Xvfb is not installed";
  Scratch scratch;
  Session session(scratch, {"screen=graphics", "next_program=", "pause_mode=0", "module_arg[1]=1",
                            "module_arg[2]=3", "module_arg[3]=2", "module_arg[4]=30"});
  Played play(scratch, {session.file().string(), "text-entry", "--display", "window"}, "x11");
  ASSERT_TRUE(play.started());
  std::optional<int> status;
  const std::string typed = "burstsofkeysdrawnastheycome";
  {
    DisplayKeys display;
    ASSERT_TRUE(display.find_window(std::chrono::seconds(10))) << scratch.read("stderr");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the field drawn
    // A letter and a Backspace, many times, a key every fifth of a
    // millisecond: some arrive while the window draws the last.
    for (int i = 0; i < 400; ++i) {
      display.press(i % 2 == 0 ? "a" : "BackSpace");
      display.flush();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (const char c : typed) display.press(std::string(1, c));
    display.press("Return");
    display.flush();
    status = play.wait(std::chrono::seconds(10));
  }
  EXPECT_EQ(status, 0) << scratch.read("stderr");
  EXPECT_EQ(session.get("subst[8]"), typed);
}

// The pixels in which two pictures of one size differ, as a box.
struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
};
Box differences(const Image& a, const Image& b) {
  Box box{a.width, a.height, -1, -1};
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const std::size_t at = static_cast<std::size_t>((y * a.width + x) * 3);
      if (!std::equal(a.rgb.begin() + at, a.rgb.begin() + at + 3, b.rgb.begin() + at)) {
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
               std::max(box.bottom, y)};
      }
    }
  return box;
}

// While text-entry waits at its field, the window changes by the cursor's
// blink alone: within the one cell under the cursor, on its scan lines (6 and
// 7 of 8, the last 4 of 16 rows), and the cell is put back whole between.
TEST(WindowPlay, TheCursorBlinksInItsCellAlone) {
  if (!std::filesystem::exists(bin_dir() / "text-entry")) GTEST_SKIP() << "text-entry is not built";
  Scratch scratch;
  Session session(scratch, {"screen=text80", "next_program=", "module_arg[1]=1", "module_arg[2]=3",
                            "module_arg[3]=2", "module_arg[4]=10"});
  const auto capture = scratch.path("window.ppm");
  Played play(scratch, {session.file().string(), "text-entry", "--display", "window", "--scale",
                        "1", "--capture", capture.string()});
  ASSERT_TRUE(play.started());
  // The distinct pictures the window showed, in order, over two seconds.
  std::vector<Image> shown;
  const auto until = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < until) {
    if (const auto window = read_ppm(capture))
      if (shown.empty() || window->rgb != shown.back().rgb) shown.push_back(*window);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  play.signal(SIGTERM);
  EXPECT_EQ(play.wait(std::chrono::seconds(5)), 128 + SIGTERM) << scratch.read("stderr");
  ASSERT_GE(shown.size(), 4u) << "the cursor did not blink";
  // The last pictures are the blink's two phases, by turns.
  const std::size_t n = shown.size();
  EXPECT_EQ(shown[n - 1].rgb, shown[n - 3].rgb);
  const Box box = differences(shown[n - 1], shown[n - 2]);
  ASSERT_GE(box.right, box.left);
  EXPECT_EQ(box.left % 8, 0);
  EXPECT_EQ(box.right - box.left, 7);
  EXPECT_EQ(box.top % 16, 12);
  EXPECT_EQ(box.bottom - box.top, 3);
}

// The programs of a session in a child process with a live area, as `course
// play` runs them, for the window front end to show in this process.
class LiveRun : public frontends::Run {
 public:
  LiveRun(const Scratch& scratch, const std::filesystem::path& session, const std::string& program)
      : mapping_(platform::LiveMapping::create(scratch.path("session.live"),
                                               platform::load_session(session).machine)) {
    const std::string live = scratch.path("session.live").string();
    child_ = fork();
    if (child_ == 0) {
      const int empty = open("/dev/null", O_RDWR);
      dup2(empty, STDIN_FILENO);
      dup2(empty, STDOUT_FILENO);
      platform::RunOptions options;
      options.live = live;
      try {
        platform::launch(session, program, options);
      } catch (...) {
      }
      _exit(1);
    }
  }
  ~LiveRun() override {
    if (running()) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

  platform::LiveArea& area() override { return mapping_.area(); }
  bool running() override {
    if (child_ <= 0 || ended_) return false;
    int status = 0;
    if (waitpid(child_, &status, WNOHANG) == child_) {
      ended_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return !ended_;
  }
  int status() const { return status_; }

 private:
  platform::LiveMapping mapping_;
  pid_t child_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

// What a person does at the keyboard, as the events SDL delivers for it: a
// character key gives a press (that maps to no PC key) and its text.
using Typing = std::vector<SDL_Event>;

SDL_Event press(SDL_Scancode scancode, Uint16 modifiers = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  event.key.keysym.mod = modifiers;
  return event;
}

void type_text(Typing& typing, SDL_Scancode scancode, const char* utf8) {
  typing.push_back(press(scancode));
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  typing.push_back(event);
}

// The person's last act: wait for the window's play to return, and close the
// window if it has not by `deadline`, so that a test never hangs.
void close_unless_returned(const std::atomic<bool>& returned, Clock::time_point deadline) {
  while (!returned && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!returned) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
}

TEST(WindowPlay, KeysPressedInTheWindowReachTheProgramAsThePcKeys) {
  if (!std::filesystem::exists(bin_dir() / "text-entry")) GTEST_SKIP() << "text-entry is not built";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  struct Case {
    std::function<void(Typing&)> keys;
    const char* notation;  // the same keys for `course run`
  };
  const std::vector<Case> cases = {
      {[](Typing& t) {
         type_text(t, SDL_SCANCODE_B, "b");
         type_text(t, SDL_SCANCODE_C, "c");
         t.push_back(press(SDL_SCANCODE_HOME));
         t.push_back(press(SDL_SCANCODE_LEFT));
         t.push_back(press(SDL_SCANCODE_LEFT));
         t.push_back(press(SDL_SCANCODE_INSERT));
         type_text(t, SDL_SCANCODE_A, "a");
         t.push_back(press(SDL_SCANCODE_RETURN));
       },
       "bc<Home><Left><Left><Ins>a<Enter>"},
      {[](Typing& t) {
         type_text(t, SDL_SCANCODE_A, "A");
         type_text(t, SDL_SCANCODE_X, "x");
         t.push_back(press(SDL_SCANCODE_BACKSPACE));
         t.push_back(press(SDL_SCANCODE_F1));
         t.push_back(press(SDL_SCANCODE_F1, KMOD_LSHIFT));
         type_text(t, SDL_SCANCODE_E, "é");
         t.push_back(press(SDL_SCANCODE_UP));
         t.push_back(press(SDL_SCANCODE_TAB));
         t.push_back(press(SDL_SCANCODE_RETURN));
       },
       "Ax<BS><F1><0,84>é<Up><Tab><Enter>"},
      {[](Typing& t) {
         for (const auto& [scancode, text] :
              {std::pair{SDL_SCANCODE_A, "a"}, {SDL_SCANCODE_B, "b"}, {SDL_SCANCODE_C, "c"}})
           type_text(t, scancode, text);
         t.push_back(press(SDL_SCANCODE_LEFT));
         t.push_back(press(SDL_SCANCODE_DELETE));
         t.push_back(press(SDL_SCANCODE_END));
         type_text(t, SDL_SCANCODE_SPACE, " ");
         t.push_back(press(SDL_SCANCODE_PAGEUP));
         t.push_back(press(SDL_SCANCODE_F10));
         t.push_back(press(SDL_SCANCODE_KP_ENTER));
       },
       "abc<Left><Del><End> <PgUp><F10><Enter>"},
  };
  const std::vector<std::string> fields = {"screen=graphics", "next_program=",   "module_arg[1]=1",
                                           "module_arg[2]=3", "module_arg[3]=2", "module_arg[4]=5"};
  for (const char* driver : drivers) {
    std::optional<XServer> x;
    if (std::string(driver) == "x11" && !x.emplace().up()) continue;
    setenv("SDL_VIDEODRIVER", driver, 1);
    for (const Case& c : cases) {
      SCOPED_TRACE(driver);
      Scratch scratch;
      Session by_run(scratch, fields, "run");
      ASSERT_EQ(by_run.run("text-entry", c.notation).status, 0) << c.notation;
      ASSERT_NE(by_run.get("subst[8]"), "") << c.notation;
      Session played(scratch, fields, "played");
      LiveRun run(scratch, played.file(), "text-entry");
      Typing typing;
      c.keys(typing);
      // The keys go in through SDL's own queue once the program waits at its
      // field (drawn with "_") and the window is up; a run that never ends is
      // closed after a while.
      std::atomic<bool> done{false};
      std::thread person([&] {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        const auto waiting = [&] {
          const auto& chars = run.area().machine.graphics_chars;
          return SDL_WasInit(SDL_INIT_EVENTS) != 0 &&
                 std::find(chars.begin(), chars.end(), '_') != chars.end();
        };
        while (!done && !waiting() && Clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (SDL_Event event : typing)
          if (!done) SDL_PushEvent(&event);
        close_unless_returned(done, deadline);
      });
      frontends::window::Options options;
      options.scale = 1;
      const frontends::Ending ending = frontends::window::play(run, options);
      done = true;
      person.join();
      EXPECT_EQ(ending, frontends::Ending::run_ended) << c.notation;
      EXPECT_EQ(run.status(), 0) << c.notation;
      EXPECT_EQ(played.get("subst[8]"), by_run.get("subst[8]")) << c.notation;
      EXPECT_EQ(played.get("key_code"), by_run.get("key_code")) << c.notation;
    }
  }
}

TEST(WindowPlay, AProgramOnTheGraphicsScreenIsPlayedToItsEnd) {
  if (!std::filesystem::exists(bin_dir() / "objectives-diagram"))
    GTEST_SKIP() << "objectives-diagram is not built";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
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
  Session to_end(scratch, lesson, cells, "end");
  ASSERT_EQ(to_end.run("objectives-diagram", "<Space>").status, 0);
  const auto screenshot_of = [&](const Session& session, const std::string& name) {
    const CourseRun shot =
        course({"session", "screenshot", session.file().string(), scratch.path(name).string()});
    EXPECT_EQ(shot.status, 0) << shot.err;
    return read_png(scratch.path(name));
  };
  const auto waiting = screenshot_of(at_prompt, "prompt.png");
  const auto ended = screenshot_of(to_end, "end.png");
  ASSERT_TRUE(waiting && ended);

  Session played(scratch, lesson, cells, "played");
  LiveRun run(scratch, played.file(), "objectives-diagram");
  const auto capture = scratch.path("window.ppm");
  // The person waits until the window shows the prompt, then presses Space.
  std::atomic<bool> done{false};
  std::atomic<bool> seen{false};
  std::thread person([&] {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done && !seen && Clock::now() < deadline) {
      const auto window = read_ppm(capture);
      if (window && shows(*window, *waiting))
        seen = true;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Typing typing;
    if (seen) type_text(typing, SDL_SCANCODE_SPACE, " ");
    for (SDL_Event event : typing) SDL_PushEvent(&event);
    close_unless_returned(done, deadline);
  });
  frontends::window::Options options;
  options.scale = 1;
  options.capture = capture.string();
  const frontends::Ending ending = frontends::window::play(run, options);
  done = true;
  person.join();
  EXPECT_TRUE(seen);
  EXPECT_EQ(ending, frontends::Ending::run_ended);
  EXPECT_EQ(run.status(), 0);
  EXPECT_EQ(played.show()["screen"], to_end.show()["screen"]);
  const auto last = read_ppm(capture);
  ASSERT_TRUE(last);
  EXPECT_TRUE(shows(*last, *ended));  // the last picture the program drew
}

// A run whose "program" is the test itself: it writes the live machine as a
// program would and tells the front end, step by step.
class DrawnRun : public frontends::Run {
 public:
  explicit DrawnRun(const Scratch& scratch)
      : mapping_(
            platform::LiveMapping::create(scratch.path("drawn.live"), platform::new_machine())) {}
  platform::LiveArea& area() override { return mapping_.area(); }
  bool running() override { return !ended_; }
  // Changes the machine and publishes the change, as a program's wait does.
  void draw(const std::function<void(platform::Machine&)>& change) {
    change(area().machine);
    std::atomic_ref<std::uint64_t>(area().machine.change_counter)
        .fetch_add(1, std::memory_order_release);
    platform::publish_changes(area());
  }
  void end() {
    ended_ = true;
    draw([](platform::Machine&) {});
  }

 private:
  platform::LiveMapping mapping_;
  std::atomic<bool> ended_{false};
};

Image image_of(const platform::Picture& picture) {
  Image image{picture.width, picture.height, {}};
  for (const platform::Rgb& c : picture.pixels) image.rgb.insert(image.rgb.end(), {c.r, c.g, c.b});
  return image;
}

// The picture with the cell at `row`, `column` (from 1) of an 80-column
// screen blacked out: where the cursor may be drawn.
Image without_cell(Image image, int row, int column) {
  const int scale = image.width / 640;
  for (int y = (row - 1) * 16 * scale; y < row * 16 * scale; ++y)
    for (int x = (column - 1) * 8 * scale; x < column * 8 * scale; ++x)
      for (int c = 0; c < 3; ++c)
        image.rgb[static_cast<std::size_t>((y * image.width + x) * 3 + c)] = 0;
  return image;
}

// Each change of the machine reaches the window, however small and wherever
// it is: the last cell, the last pixel, a cursor that leaves a cell; and a
// change of width, screen or colours shows the screen again whole.
TEST(WindowPlay, EveryChangeOfTheScreenReachesTheWindow) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  using Change = std::function<void(platform::Machine&)>;
  const auto at = [](int row, int column) {
    return static_cast<std::size_t>((row - 1) * platform::max_columns + column - 1);
  };
  struct Step {
    const char* what;
    Change change;
    std::optional<std::pair<int, int>> cursor;  // a cursor cell the comparison leaves out
    bool cursor_seen = false;  // and the step waits until the cursor is drawn there
  };
  const std::vector<Step> steps = {
      {"the first screen",
       [&](platform::Machine& m) {
         m.text[at(1, 1)] = {'H', 0x1E};
       },
       {}},
      {"the last cell",
       [&](platform::Machine& m) {
         m.text[at(25, 80)] = {'Z', 0x4F};
       },
       {}},
      {"a cursor at the first cell",
       [](platform::Machine& m) {
         m.cursor_visible = 1;
         m.cursor_row = 1;
         m.cursor_column = 1;
       },
       std::pair{1, 1}, true},
      {"the cursor moved to the last cell",
       [](platform::Machine& m) {
         m.cursor_row = 25;
         m.cursor_column = 80;
       },
       std::pair{25, 80}},
      {"the cursor hidden", [](platform::Machine& m) { m.cursor_visible = 0; }, {}},
      {"40 columns",
       [&](platform::Machine& m) {
         m.width = 40;
         m.text[at(25, 40)] = {'W', 0x70};
       },
       {}},
      {"the graphics screen",
       [](platform::Machine& m) {
         m.mode = platform::Mode::graphics;
         m.pixels[0] = 3;
       },
       {}},
      {"the last pixel", [](platform::Machine& m) { m.pixels[199 * 320 + 319] = 2; }, {}},
      {"the palette", [](platform::Machine& m) { m.palette = 0; }, {}},
      {"the background", [](platform::Machine& m) { m.background = 9; }, {}},
  };
  Scratch scratch;
  DrawnRun run(scratch);
  const auto capture = scratch.path("window.ppm");
  std::atomic<bool> done{false};
  std::vector<std::string> missed;
  std::thread program([&] {
    platform::Machine machine = platform::new_machine();
    for (const Step& step : steps) {
      if (done) break;
      step.change(machine);
      run.draw(step.change);
      Image expected = image_of(platform::render_screen(machine));
      const auto deadline = Clock::now() + std::chrono::seconds(3);
      bool same = false;
      while (!same && !done && Clock::now() < deadline) {
        if (auto window = read_ppm(capture)) {
          same = step.cursor
                     ? shows(without_cell(*window, step.cursor->first, step.cursor->second),
                             without_cell(expected, step.cursor->first, step.cursor->second))
                     : shows(*window, expected);
        }
        if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!same) missed.push_back(step.what);
    }
    run.end();
  });
  frontends::window::Options options;
  options.scale = 1;
  options.capture = capture.string();
  const frontends::Ending ending = frontends::window::play(run, options);
  done = true;
  program.join();
  EXPECT_EQ(ending, frontends::Ending::run_ended);
  EXPECT_TRUE(missed.empty()) << "not shown: " << testing::PrintToString(missed);
}

// The wait a program leaves when it hands over to no one, by pause_mode.
TEST(FinalWait, TheKeysThatEndTheWaitAProgramLeft) {
  EXPECT_EQ(frontends::pause_kind(0), 0);
  EXPECT_EQ(frontends::pause_kind(16), 0);
  EXPECT_EQ(frontends::pause_kind(-1), 15);
  EXPECT_EQ(frontends::pause_kind(1.4), 1);
  EXPECT_EQ(frontends::pause_kind(1e30), 0);
  const std::string left = extended_key(75);
  const std::vector<std::tuple<int, std::string, bool>> cases = {
      {1, " ", true}, {1, "q", false}, {1, "\r", false}, {1, left, false},
      {2, "q", true}, {2, left, true}, {3, " ", true},   {3, "q", true},
      {3, "Q", true}, {3, "x", false}, {3, left, false}, {15, "Q", true},
  };
  for (const auto& [kind, key, ends] : cases)
    EXPECT_EQ(frontends::ends_wait(kind, key), ends) << kind << " " << key;
}

TEST(WindowPlay, TheLastScreenStaysUntilTheWaitItLeftIsAnswered) {
  if (!std::filesystem::exists(bin_dir() / "objectives-diagram"))
    GTEST_SKIP() << "objectives-diagram is not built";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The second block is the last screen; the program leaves a wait for Space.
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
  Session to_end(scratch, lesson, cells, "end");
  ASSERT_EQ(to_end.run("objectives-diagram", "<Space>").status, 0);
  ASSERT_EQ(to_end.get("pause_mode"), "1");
  const auto screenshot_of = [&](const Session& session, const std::string& name) {
    const CourseRun shot =
        course({"session", "screenshot", session.file().string(), scratch.path(name).string()});
    EXPECT_EQ(shot.status, 0) << shot.err;
    return read_png(scratch.path(name));
  };
  const auto waiting = screenshot_of(at_prompt, "prompt.png");
  const auto ended = screenshot_of(to_end, "end.png");
  ASSERT_TRUE(waiting && ended);

  Session played(scratch, lesson, cells, "played");
  LiveRun programs(scratch, played.file(), "objectives-diagram");
  frontends::RunWithFinalWait run(programs, played.file(), [&] { return programs.status() == 0; });
  const auto capture = scratch.path("window.ppm");
  // Space at the prompt; at the last screen a key the wait ignores, then Space.
  std::atomic<bool> returned{false};
  std::atomic<bool> last_screen_seen{false};
  std::atomic<bool> stayed{false};
  std::thread person([&] {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    const auto push = [](SDL_Scancode scancode, const char* text) {
      Typing typing;
      type_text(typing, scancode, text);
      for (SDL_Event event : typing) SDL_PushEvent(&event);
    };
    const auto until_shown = [&](const Image& screen) {
      while (!returned && Clock::now() < deadline) {
        const auto window = read_ppm(capture);
        if (window && shows(*window, screen)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return false;
    };
    if (until_shown(*waiting)) push(SDL_SCANCODE_SPACE, " ");
    last_screen_seen = until_shown(*ended);
    push(SDL_SCANCODE_X, "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stayed = !returned;
    push(SDL_SCANCODE_SPACE, " ");
    close_unless_returned(returned, deadline);
  });
  frontends::window::Options options;
  options.scale = 1;
  options.capture = capture.string();
  const frontends::Ending ending = frontends::window::play(run, options);
  returned = true;
  person.join();
  EXPECT_TRUE(last_screen_seen);
  EXPECT_TRUE(stayed) << "the window closed before the wait was answered";
  EXPECT_EQ(ending, frontends::Ending::run_ended);
  EXPECT_EQ(programs.status(), 0);
  // The wait is the play's own: the session stays as the last hand-over saved it.
  EXPECT_EQ(played.show()["screen"], to_end.show()["screen"]);
  EXPECT_EQ(played.get("pause_mode"), "1");
}

}  // namespace

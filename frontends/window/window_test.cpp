// The window front end: its keys and sounds, and `course play --display
// window` on SDL's offscreen driver, compared with `course session screenshot`.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "frontends/window/keymap.h"
#include "frontends/window/sound.h"
#include "testsupport/course.h"

extern char** environ;

namespace {

using namespace frontends::window;
using namespace testsupport;
using Clock = std::chrono::steady_clock;

std::string ext(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

TEST(WindowKeys, ScanCodesBecomePcKeys) {
  const std::vector<std::tuple<SDL_Scancode, Uint16, std::string>> cases = {
      {SDL_SCANCODE_F1, KMOD_NONE, ext(59)},
      {SDL_SCANCODE_F10, KMOD_NONE, ext(68)},
      {SDL_SCANCODE_F1, KMOD_LSHIFT, ext(84)},
      {SDL_SCANCODE_LEFT, KMOD_NONE, ext(75)},
      {SDL_SCANCODE_RIGHT, KMOD_NONE, ext(77)},
      {SDL_SCANCODE_UP, KMOD_NONE, ext(72)},
      {SDL_SCANCODE_DOWN, KMOD_NONE, ext(80)},
      {SDL_SCANCODE_INSERT, KMOD_NONE, ext(82)},
      {SDL_SCANCODE_DELETE, KMOD_NONE, ext(83)},
      {SDL_SCANCODE_HOME, KMOD_NONE, ext(71)},
      {SDL_SCANCODE_END, KMOD_NONE, ext(79)},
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

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

std::optional<Image> read_png(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Image out{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return std::nullopt;
  return out;
}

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

// `course play` in the background with SDL's offscreen driver.
class Played {
 public:
  Played(const Scratch& scratch, const std::vector<std::string>& args) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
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

class WindowScreens : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowScreens, TheWindowShowsTheScreenshotOfTheSession) {
  const std::string kind = GetParam();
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
  Played play(scratch, {session.file().string(), "visit-counter", "--display", "window", "--scale",
                        "1", "--capture", capture.string()});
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

INSTANTIATE_TEST_SUITE_P(Kinds, WindowScreens, ::testing::Values("text80", "text40", "graphics"));

TEST(WindowPlay, TheRunEndingClosesTheWindow) {
  Scratch scratch;
  Session session(scratch, {"pause_mode=0", "next_program="});
  Played play(scratch, {session.file().string(), "visit-counter", "--display", "window"});
  ASSERT_TRUE(play.started());
  EXPECT_EQ(play.wait(std::chrono::seconds(5)), 0) << scratch.read("stderr");
  EXPECT_EQ(session.show()["program"]["state"], "handed over");
}

}  // namespace

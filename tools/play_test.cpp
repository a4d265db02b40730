// course play refuses what it cannot show at once, before any display opens:
// no display to show it on, a program that cannot start.
#include <gtest/gtest.h>

#include <cstdlib>

#include "testsupport/course.h"

namespace {

using namespace testsupport;

// The environment of a machine with no display server at all.
class NoDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
      if (const char* value = std::getenv(name)) kept_.emplace_back(name, value);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : kept_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::string>> kept_;
};

TEST_F(NoDisplay, PlayRefusesAtOnceNamingTheMissingDisplay) {
  if (!std::filesystem::exists(bin_dir() / "visit-counter"))
    GTEST_SKIP() << "visit-counter is not built";
  Scratch scratch;
  const Session session(scratch, {"pause_mode=1", "prompt_pos=2579", "next_program="});
  const std::string file = session.file().string();
  const std::string before = read_file(session.file());
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Standard input and output are not a terminal here.
  const std::vector<Case> cases = {
      {{"play", file, "visit-counter"}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {{"play", file, "visit-counter", "--display", "window"},
       "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {{"play", file, "visit-counter", "--display", "terminal"}, "no terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const CourseRun play = course(c.args, std::chrono::seconds(10));
    EXPECT_EQ(play.status, 1) << play.err;
    EXPECT_NE(play.err.find(c.message), std::string::npos) << play.err;
    EXPECT_EQ(std::count(play.err.begin(), play.err.end(), '\n'), 1) << play.err;
    EXPECT_EQ(read_file(session.file()), before);
  }
}

TEST(Play, AProgramThatCannotStartIsRefusedBeforeAWindowOpens) {
  Scratch scratch;
  const Session session(scratch);
  const std::string file = session.file().string();
  const std::string before = read_file(session.file());
  // A window could open here (SDL's offscreen driver); a window that opened
  // would write its capture.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto capture = scratch.path("window.ppm").string();
  for (const std::string program : {"no-such-program", "../visit-counter", "/bin/true", "."}) {
    SCOPED_TRACE(program);
    const CourseRun play =
        course({"play", file, program, "--display", "window", "--capture", capture});
    EXPECT_EQ(play.status, 4) << play.err;
    EXPECT_EQ(play.err.find(program + ": start program: "), 0u) << play.err;
    EXPECT_EQ(std::count(play.err.begin(), play.err.end(), '\n'), 1) << play.err;
    EXPECT_FALSE(std::filesystem::exists(capture));
    EXPECT_EQ(read_file(session.file()), before);  // nothing recorded: nothing ran
  }
}

}  // namespace

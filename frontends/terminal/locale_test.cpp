// A terminal whose locale is not UTF-8: the terminal display refuses it with
// what to do, and writes no UTF-8 to it; the session stays as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "frontends/terminal/tmux_pane.h"
#include "testsupport/background.h"
#include "testsupport/course.h"

namespace {

using frontends::terminal::testing::screen_session;
using testsupport::Scratch;

struct Played {
  int status = -1;
  std::string shown;  // every byte the terminal got
};

// `course play FILE visit-counter --display terminal` on a terminal of its
// own with the locale LC_ALL=`locale`.
Played play_in(const std::filesystem::path& file, const std::string& locale) {
  Played played;
  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return played;
  if (child == 0) {
    setenv("LC_ALL", locale.c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    const std::string course = (testsupport::bin_dir() / "course").string();
    execl(course.c_str(), course.c_str(), "play", file.c_str(), "visit-counter", "--display",
          "terminal", static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  int status = 0;
  testsupport::wait_until(
      [&] {
        std::array<char, 4096> chunk{};
        const ssize_t n = read(master, chunk.data(), chunk.size());
        if (n > 0) played.shown.append(chunk.data(), static_cast<std::size_t>(n));
        return waitpid(child, &status, WNOHANG) == child;
      },
      std::chrono::seconds(30));
  std::array<char, 4096> chunk{};
  for (ssize_t n = 0; (n = read(master, chunk.data(), chunk.size())) > 0;)
    played.shown.append(chunk.data(), static_cast<std::size_t>(n));
  close(master);
  played.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return played;
}

TEST(TerminalLocale, ANonUtf8TerminalIsRefusedWithoutUtf8) {
  Scratch scratch;
  const auto file = screen_session(scratch, "text80");
  const auto before = testsupport::show(file)["screen"];
  for (const std::string locale : {"C", "POSIX"}) {
    const Played played = play_in(file, locale);
    EXPECT_EQ(played.status, 1) << locale << ": " << played.shown;
    EXPECT_NE(played.shown.find("needs a UTF-8 terminal"), std::string::npos) << played.shown;
    EXPECT_NE(played.shown.find("LANG=C.UTF-8"), std::string::npos) << played.shown;
    EXPECT_TRUE(std::none_of(played.shown.begin(), played.shown.end(),
                             [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        << locale << ": a byte outside ASCII was written";
    EXPECT_EQ(testsupport::show(file)["screen"], before) << locale;
  }
}

}  // namespace

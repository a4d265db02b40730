// Asking the terminal for its device attributes: the answers that mean sixel,
// the bounded wait in a pseudo-terminal, keys typed meanwhile, and a late
// answer taken out of the keys.
#include "frontends/terminal/attributes.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frontends/terminal/tmux_pane.h"
#include "testsupport/course.h"

namespace {

using namespace frontends::terminal;

TEST(DeviceAttributes, AnswersThatSaySixel) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"\x1b[?62;4;22c", true},
      {"\x1b[?63;1;2;4;6;9;15;22c", true},
      {"\x1b[?65;1;9;4c", true},
      {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", false},  // no 4
      {"\x1b[?62;14;22c", false},                         // 14 is not 4
      {"\x1b[?1;4c", false},                              // class 1: option bits
      {"\x1b[?6c", false},
      {"\x1b[?c", false},
      {"\x1b[62;4c", false},  // not an answer: no "?"
      {"", false},
  };
  for (const auto& [answer, sixel] : cases)
    EXPECT_EQ(says_sixel(answer), sixel) << answer.substr(1);
}

TEST(DeviceAttributes, TheAnswerIsFoundAmongOtherBytes) {
  struct Case {
    std::string bytes;
    std::optional<std::pair<std::size_t, std::size_t>> span;
  };
  const std::vector<Case> cases = {
      {"\x1b[?62;4c", std::pair{0u, 8u}},
      {"ab\x1b[?62;4cx", std::pair{2u, 8u}},
      {"\x1b[A\x1b[?1;2c", std::pair{3u, 7u}},  // after an arrow key
      {"\x1b[?62;4", std::nullopt},             // not whole yet
      {"\x1b[?62x;4c", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto span = find_device_attributes(c.bytes);
    ASSERT_EQ(span.has_value(), c.span.has_value()) << c.bytes.substr(1);
    if (span) {
      EXPECT_EQ(std::pair(span->at, span->length), *c.span) << c.bytes.substr(1);
    }
  }
}

// A pseudo-terminal in raw mode: the front end's side and the terminal's.
struct Pty {
  int terminal = -1;
  int front_end = -1;
  Pty() {
    openpty(&terminal, &front_end, nullptr, nullptr, nullptr);
    termios raw{};
    tcgetattr(front_end, &raw);
    cfmakeraw(&raw);
    tcsetattr(front_end, TCSANOW, &raw);
  }
  ~Pty() {
    close(terminal);
    close(front_end);
  }
  // What the front end wrote, waiting up to a second for it.
  std::string request() const {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 1000) <= 0) return {};
    char buffer[64];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  }
  void answer(const std::string& bytes) const {
    ASSERT_EQ(write(terminal, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

TEST(DeviceAttributes, TheTerminalIsAskedAndKeysTypedMeanwhileAreKept) {
  Pty pty;
  std::string request;
  std::thread terminal([&] {
    request = pty.request();
    pty.answer("hi");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pty.answer("\x1b[?62;4;22cx");  // the answer, and a key after it
  });
  const DeviceAttributes asked =
      ask_device_attributes(pty.front_end, pty.front_end, std::chrono::seconds(5));
  terminal.join();
  EXPECT_EQ(request, "\x1b[c");
  ASSERT_TRUE(asked.answer.has_value());
  EXPECT_EQ(*asked.answer, "\x1b[?62;4;22c");
  EXPECT_TRUE(says_sixel(*asked.answer));
  EXPECT_EQ(asked.typed, "hix");
}

TEST(DeviceAttributes, ATerminalThatDoesNotAnswerDelaysTheStartOnlyByTheWait) {
  // Silent, or answering only a part: the wait ends at its limit, and what
  // came is handed on.
  for (const std::string& part : {std::string(), std::string("\x1b[?6")}) {
    Pty pty;
    if (!part.empty()) pty.answer(part);
    const DeviceAttributes asked =
        ask_device_attributes(pty.front_end, pty.front_end, std::chrono::milliseconds(50));
    EXPECT_FALSE(asked.answer.has_value());
    EXPECT_EQ(asked.typed, part);
    EXPECT_EQ(pty.request(), "\x1b[c");
  }
}

// The keys that come out of a LateAnswer fed `characters`, with idle() after
// every `|` (no more input waiting) and at the end.
std::u32string keys_through(LateAnswer& late, std::u32string_view characters) {
  std::u32string keys;
  for (const char32_t c : characters) keys += c == U'|' ? late.idle() : late.feed(c);
  return keys + late.idle();
}

TEST(DeviceAttributes, ALateAnswerIsTakenOutOfTheKeys) {
  struct Case {
    std::u32string read;
    std::u32string keys;
    bool still_expected;
  };
  const std::vector<Case> cases = {
      {U"a\x1b[?62;4cb", U"ab", false},
      {U"\x1b[?62;|4c|x", U"x", false},  // the answer in two parts
      {U"\x1b|x", U"\x1bx", true},       // Escape typed alone
      {U"\x1b[A", U"\x1b[A", true},      // an arrow key curses did not know
      {U"\x1b\x1b[?1;2c\x1b", U"\x1b\x1b", false},
      {U"\x1b[?62;4c\x1b[?62;4c", U"\x1b[?62;4c", false},  // only one answer is expected
  };
  for (const Case& c : cases) {
    LateAnswer late;
    late.expect();
    EXPECT_EQ(keys_through(late, c.read), c.keys);
    EXPECT_EQ(late.expected(), c.still_expected);
  }
  LateAnswer not_asked;  // nothing expected: everything is a key
  EXPECT_EQ(keys_through(not_asked, U"\x1b[?62;4c"), U"\x1b[?62;4c");
}

}  // namespace

// --- `course play` in a pseudo-terminal that is not known to draw images ---

// `course play SESSION visit-counter` on a pseudo-terminal as an xterm.
struct Played {
  pid_t pid = -1;
  int terminal = -1;
  std::string written;  // everything `course play` wrote

  explicit Played(const std::filesystem::path& session) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
      setenv("TERM", "xterm-256color", 1);
      for (const char* name : {"TMUX", "STY", "KITTY_WINDOW_ID", "TERM_PROGRAM", "COLORTERM"})
        unsetenv(name);
      const std::string course = (testsupport::bin_dir() / "course").string();
      execl(course.c_str(), course.c_str(), "play", session.c_str(), "visit-counter", "--display",
            "terminal", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Played() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(terminal);
  }

  // Reads until `part` has been written after `from`, up to `limit`.
  bool wait_for(std::string_view part, std::size_t from = 0,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (written.find(part, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd ready{terminal, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      char buffer[65536];
      const ssize_t got = read(terminal, buffer, sizeof buffer);
      if (got <= 0) return false;
      written.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  void type(std::string_view bytes) const {
    ASSERT_EQ(write(terminal, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The exit status, once it has ended (reading what it still writes).
  int status() {
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
      wait_for("\x01never\x01", written.size(), std::chrono::milliseconds(50));
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST(DeviceAttributes, TheTerminalsAnswerChoosesSixelImages) {
  struct Case {
    const char* answer;  // "": the terminal does not answer
    bool image;
  };
  for (const Case c :
       {Case{"\x1b[?62;4;22c", true}, Case{"\x1b[?64;1;2;6;22c", false}, Case{"", false}}) {
    SCOPED_TRACE(c.answer[0] ? c.answer + 1 : "no answer");
    testsupport::Scratch scratch;
    const auto session = frontends::terminal::testing::screen_session(scratch, "graphics");
    Played played(session);
    ASSERT_TRUE(played.wait_for("\x1b[c"));
    if (c.answer[0]) played.type(c.answer);
    // The screen is drawn (within the bounded wait when nobody answers), the
    // image with it.
    ASSERT_TRUE(played.wait_for("Ｐｒｅｓｓ"));
    played.wait_for("\x1b\\", 0, std::chrono::milliseconds(300));
    EXPECT_EQ(played.written.find("\x1bP") != std::string::npos, c.image);
    played.type(" ");
    EXPECT_EQ(played.status(), 0) << played.written.size();
  }
}

TEST(DeviceAttributes, AKeyTypedBeforeTheAnswerReachesTheProgram) {
  testsupport::Scratch scratch;
  const auto session = frontends::terminal::testing::screen_session(scratch, "text80");
  Played played(session);
  ASSERT_TRUE(played.wait_for("\x1b[c"));
  // Space, then the answer: the Space ends visit-counter's pause.
  played.type(" \x1b[?64;1;2c");
  EXPECT_EQ(played.status(), 0) << played.written.size();
  EXPECT_EQ(testsupport::show(session)["screen"]["rows"][24].get<std::string>().find("Press"),
            std::string::npos);
}

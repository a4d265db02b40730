// terminal-latency: how fast the terminal front end answers a key, what it
// writes for a one-character change and how often it wakes while nothing
// happens, each beside its reference measured in the same run:
//
//   key to first screen byte   `course play` of text-entry in a pseudo-terminal
//                              (80-column text and the 320x200 screen) against a
//                              C program that echoes each byte in the same kind
//                              of pseudo-terminal (median and p99)
//   wake-ups a second          the idle front end (every thread) against the
//                              lesson program waiting for a key under it
//   bytes for one character    what the front end writes when one typed
//                              character appears, against the 7 bytes of a
//                              cursor move and the character
//
// usage: terminal-latency [--course PATH] [--echo PATH] [--keys N]
// One line a figure on standard output.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures/measure.h"

namespace {

using figures::percentile;

using Clock = std::chrono::steady_clock;

#ifndef COURSE_BIN_DIR
#define COURSE_BIN_DIR ""
#endif
#ifndef PTY_ECHO
#define PTY_ECHO ""
#endif

struct Child {
  pid_t pid = -1;
  int master = -1;
};

// Starts `argv` on a new 80x25 pseudo-terminal.
Child start(const std::vector<std::string>& argv, const std::string& term) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  Child child;
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (child.pid == 0) {
    setenv("TERM", term.c_str(), 1);
    unsetenv("TMUX");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return child;
}

void finish(Child& child) {
  kill(child.pid, SIGTERM);
  // Drain what it writes while it restores the terminal, so it never blocks.
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  int status = 0;
  while (waitpid(child.pid, &status, WNOHANG) == 0 && Clock::now() < deadline) {
    char buffer[4096];
    pollfd p{child.master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0 && read(child.master, buffer, sizeof buffer) <= 0) break;
  }
  if (waitpid(child.pid, &status, WNOHANG) == 0) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, &status, 0);
  }
  close(child.master);
}

// Reads until nothing comes for `quiet`; the number of bytes read.
std::size_t drain(int fd, std::chrono::milliseconds quiet) {
  std::size_t total = 0;
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return total;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return total;
    total += static_cast<std::size_t>(got);
  }
}

struct KeyFigures {
  std::vector<double> latency_ms;  // key written to first byte read
  std::vector<std::size_t> bytes;  // all bytes that answered a key
};

// Types `keys` one at a time; each time, the time to the first byte of the
// answer and every byte of it.
KeyFigures type_keys(const Child& child, const std::vector<std::string>& keys) {
  KeyFigures figures;
  for (const std::string& key : keys) {
    const auto sent = Clock::now();
    if (write(child.master, key.data(), key.size()) != static_cast<ssize_t>(key.size())) break;
    pollfd p{child.master, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) {
      std::fprintf(stderr, "terminal-latency: no answer to a key\n");
      break;
    }
    const auto answered = Clock::now();
    figures.latency_ms.push_back(
        std::chrono::duration<double, std::milli>(answered - sent).count());
    figures.bytes.push_back(drain(child.master, std::chrono::milliseconds(30)));
  }
  return figures;
}

long switches(pid_t pid) {
  return figures::look_at(pid).switches;
}

std::string run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (!pipe || pclose(pipe) != 0) {
    std::fprintf(stderr, "terminal-latency: failed: %s\n", command.c_str());
    std::exit(1);
  }
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A session in which text-entry edits one 30-character field on `screen`.
std::string text_entry_session(const std::string& course, const std::filesystem::path& folder,
                               const std::string& screen) {
  const std::string file = (folder / (screen + ".session")).string();
  run(quoted(course) + " session new " + quoted(file));
  run(quoted(course) + " session set " + quoted(file) + " screen=" + screen +
      " next_program= module_arg[1]=1 module_arg[2]=3 module_arg[3]=2 module_arg[4]=30");
  return file;
}

// The keys typed: a letter and a Backspace by turns, so that the field never fills.
std::vector<std::string> letters_and_backspaces(int count) {
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) keys.push_back(i % 2 == 0 ? "a" : "\x7f");
  return keys;
}

void print_latency(const char* what, const KeyFigures& figures, const KeyFigures& reference) {
  std::printf(
      "%s: key to first screen byte %.2f / %.2f ms (median / p99), C echo %.2f / %.2f ms, "
      "ratio %.1f / %.1f\n",
      what, percentile(figures.latency_ms, 0.5), percentile(figures.latency_ms, 0.99),
      percentile(reference.latency_ms, 0.5), percentile(reference.latency_ms, 0.99),
      percentile(figures.latency_ms, 0.5) / percentile(reference.latency_ms, 0.5),
      percentile(figures.latency_ms, 0.99) / percentile(reference.latency_ms, 0.99));
}

std::size_t median_of_letters(const KeyFigures& figures) {
  std::vector<double> letters;
  for (std::size_t i = 0; i < figures.bytes.size(); i += 2)
    letters.push_back(static_cast<double>(figures.bytes[i]));
  return static_cast<std::size_t>(percentile(letters, 0.5));
}

}  // namespace

int main(int argc, char** argv) {
  std::string course = std::string(COURSE_BIN_DIR) + "/course";
  std::string echo = PTY_ECHO;
  int keys = 200;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--course" && i + 1 < argc)
      course = argv[++i];
    else if (arg == "--echo" && i + 1 < argc)
      echo = argv[++i];
    else if (arg == "--keys" && i + 1 < argc)
      keys = std::max(2, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: terminal-latency [--course PATH] [--echo PATH] [--keys N]\n");
      return 2;
    }
  }
  char folder_template[] = "/tmp/terminal-latency-XXXXXX";
  if (!mkdtemp(folder_template)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path folder = folder_template;
  const std::vector<std::string> typed = letters_and_backspaces(keys);

  Child reference = start({echo}, "xterm-256color");
  drain(reference.master, std::chrono::milliseconds(100));
  const KeyFigures echoed = type_keys(reference, typed);
  write(reference.master, "\x04", 1);
  finish(reference);

  KeyFigures text{}, graphics{};
  double idle_front_end = 0, idle_program = 0;
  for (const std::string screen : {"text80", "graphics"}) {
    const std::string file = text_entry_session(course, folder, screen);
    Child play =
        start({course, "play", file, "text-entry", "--display", "terminal"}, "xterm-256color");
    drain(play.master, std::chrono::milliseconds(500));  // the first screen
    KeyFigures figures = type_keys(play, typed);
    if (screen == "text80") {
      // Nothing happens for three seconds: how often does anything wake?
      drain(play.master, std::chrono::milliseconds(300));
      const pid_t program = figures::first_child(play.pid);
      const long front_before = switches(play.pid), program_before = switches(program);
      const auto began = Clock::now();
      drain(play.master, std::chrono::milliseconds(3000));
      const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
      idle_front_end = static_cast<double>(switches(play.pid) - front_before) / seconds;
      idle_program = static_cast<double>(switches(program) - program_before) / seconds;
      text = std::move(figures);
    } else {
      graphics = std::move(figures);
    }
    finish(play);
  }
  std::filesystem::remove_all(folder);

  print_latency("terminal, 80-column text", text, echoed);
  print_latency("terminal, 320x200 screen", graphics, echoed);
  std::printf("terminal, idle front end: %.1f wake-ups a second, the waiting program %.1f\n",
              idle_front_end, idle_program);
  std::printf(
      "terminal, one-character change: %zu bytes (text), %zu bytes (320x200 screen), "
      "cursor move and character 7\n",
      median_of_letters(text), median_of_letters(graphics));
  return 0;
}

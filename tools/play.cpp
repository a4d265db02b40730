// course play SESSION [PROGRAM] [--display terminal|window] [options]
//
// Runs the session's programs in a child process, as `course run` does, with
// the live machine shared through a mapping, and shows it in the chosen front
// end in this process. The session file is kept however the run ends.
#include "tools/play.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "frame/block.h"
#include "frontends/host/run.h"
#include "frontends/stream/stream.h"
#include "platform/launch.h"
#include "platform/live.h"
#include "tools/commands.h"
#include "tools/values.h"

#ifdef COURSE_TERMINAL_FRONTEND
#include "frontends/terminal/terminal.h"
#endif
#ifdef COURSE_WINDOW_FRONTEND
#include "frontends/window/window.h"
#endif

namespace tools {

const std::string_view help_play_session =
    R"(usage: course play SESSION [PROGRAM] [--display terminal|window] [options]
       course play COURSE_DIR [--display terminal|window]

Starts PROGRAM (default: the session's next_program) in the session, as
`course run` does, with a front end attached for a person: it shows the
screen whenever it changes and types the keys pressed into the session's
keyboard. It ends when a program hands over to the empty name, ends or
faults; the session file is kept in every case, also when the run is
interrupted or a program crashes.

  --display terminal|window  where to show the session (default: the terminal
                             when standard output is one, else a window);
                             `--display stream` is the course server's: the
                             screen as messages on standard output, keys
                             from standard input
  --tunes bell|silent        terminal: tunes ring the bell (default) or are
                             silent; a beep always rings it
  --pixels auto|sixel|kitty|symbols
                             terminal: how the 320x200 screen is drawn: as
                             an image in sixel or kitty graphics, or in block
                             symbols (default auto: an image where the
                             terminal shows one, outside tmux and screen)
  --symbols auto|quadrants|sextants
                             terminal: the block symbols that draw the
                             320x200 screen (default auto: sextants where the
                             terminal is known to draw them, else quadrants)
  --scale N                  window: its first size, 640x400 times N (default 2)
  --capture PATH             window: write what it shows to PATH (PPM) after
                             every redraw

In the terminal, ^C ends the run. Closing the window ends it.

exit status: 0 the run ended or the window was closed; 4 a program fault
(stderr: "PROGRAM: message"); 1 a program crashed or anything else; 2 a
usage error; 128+N when signal N stopped the run.
)";

namespace {

enum class Display { terminal, window, stream };

struct PlayRequest {
  std::string file;
  std::string program;
  std::optional<Display> display;
  std::string tunes = "bell";
  std::string pixels = "auto";
  std::string symbols = "auto";
  int scale = 2;
  std::string capture;
};

PlayRequest parse(Args args) {
  PlayRequest request;
  const std::vector<std::string> positional =
      read_options(args, [&](const std::string& arg, const OptionValue& value) {
        if (arg == "--display") {
          const std::string& display = value();
          if (display == "terminal")
            request.display = Display::terminal;
          else if (display == "window")
            request.display = Display::window;
          else if (display == "stream")
            request.display = Display::stream;
          else
            usage_error("--display takes terminal or window, found \"" + display + "\"");
        } else if (arg == "--tunes") {
          request.tunes = value();
          if (request.tunes != "bell" && request.tunes != "silent")
            usage_error("--tunes takes bell or silent, found \"" + request.tunes + "\"");
        } else if (arg == "--pixels") {
          request.pixels = value();
          if (request.pixels != "auto" && request.pixels != "sixel" && request.pixels != "kitty" &&
              request.pixels != "symbols")
            usage_error("--pixels takes auto, sixel, kitty or symbols, found \"" + request.pixels +
                        "\"");
        } else if (arg == "--symbols") {
          request.symbols = value();
          if (request.symbols != "auto" && request.symbols != "quadrants" &&
              request.symbols != "sextants")
            usage_error("--symbols takes auto, quadrants or sextants, found \"" + request.symbols +
                        "\"");
        } else if (arg == "--scale") {
          const std::string& text = value();
          const auto scale = parse_count(text);
          if (!scale || *scale < 1 || *scale > 16)
            usage_error("--scale takes a whole number from 1 to 16, found \"" + text + "\"");
          request.scale = static_cast<int>(*scale);
        } else if (arg == "--capture") {
          const std::string& path = value();
          if (path.empty()) usage_error("--capture needs a PATH");
          request.capture = absolute_path(path).string();
        } else {
          return false;
        }
        return true;
      });
  if (positional.empty() || positional.size() > 2) usage_error("give SESSION and maybe PROGRAM");
  request.file = absolute_path(positional[0]).string();
  if (positional.size() == 2) {
    request.program = positional[1];
    if (request.program.empty()) usage_error("PROGRAM is empty");
  }
  return request;
}

// The live mapping's file: in the user's runtime folder when there is one,
// else beside the session; the process id keeps two plays apart.
std::filesystem::path live_path(const std::filesystem::path& session) {
  const std::string name = session.filename().string() + ".live-" + std::to_string(getpid());
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::error_code error;
    if (std::filesystem::is_directory(runtime, error) && access(runtime, W_OK) == 0)
      return std::filesystem::path(runtime) / ("course-" + name);
  }
  return session.parent_path() / ("." + name);
}

// The live file goes with the play.
struct LiveFile {
  std::filesystem::path path;
  ~LiveFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

// The programs' run: a child process in its own process group (the
// terminal's ^C reaches the front end, not the programs), with no terminal:
// its standard input is empty, its standard error kept for the report.
class ProgramRun : public frontends::Run {
 public:
  ProgramRun(platform::LiveArea& area, const PlayRequest& request,
             const std::filesystem::path& live)
      : area_(area) {
    errors_ = memfd_create("course-play-errors", MFD_CLOEXEC);
    if (errors_ < 0)
      throw CommandError(exit_failure,
                         std::string("cannot keep messages: ") + std::strerror(errno));
    std::cout.flush();
    std::cerr.flush();
    child_ = fork();
    if (child_ < 0)
      throw CommandError(exit_failure, std::string("cannot fork: ") + std::strerror(errno));
    if (child_ == 0) start_programs(request, live);
    setpgid(child_, child_);  // also in the child: whichever comes first
  }

  ~ProgramRun() override {
    stop();
    if (errors_ >= 0) close(errors_);
  }

  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  platform::LiveArea& area() override { return area_; }

  bool running() override {
    if (ended_) return false;
    int status = 0;
    const pid_t done = waitpid(child_, &status, WNOHANG);
    if (done == child_ || (done < 0 && errno == ECHILD)) {
      ended_ = true;
      status_ = status;
    }
    return !ended_;
  }

  // Ends a run that is still going: asked to stop, then killed.
  void stop() {
    if (!running()) return;
    kill(-child_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (running()) {
      kill(-child_, SIGKILL);
      int status = 0;
      waitpid(child_, &status, 0);
      ended_ = true;
      status_ = status;
    }
  }

  int status() const { return status_; }

  // What the programs wrote to standard error.
  std::string messages() const {
    std::string text;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
      const ssize_t got = pread(errors_, buffer, sizeof buffer, at);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
    return text;
  }

 private:
  [[noreturn]] void start_programs(const PlayRequest& request, const std::filesystem::path& live) {
    setpgid(0, 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, SIG_DFL);
    const int empty = open("/dev/null", O_RDWR);
    if (empty >= 0) {
      dup2(empty, STDIN_FILENO);
      dup2(empty, STDOUT_FILENO);
    }
    dup2(errors_, STDERR_FILENO);
    try {
      platform::RunOptions options;
      options.live = live.string();
      options.max_starts = 1000000000;  // a person's course is not cut short
      platform::launch(request.file, request.program, options);
    } catch (const std::exception& problem) {
      std::cerr << request.program << ": " << problem.what() << '\n';
    }
    std::cerr.flush();
    _exit(exit_failure);
  }

  platform::LiveArea& area_;
  pid_t child_ = -1;
  int errors_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

frontends::Ending show(const PlayRequest& request, Display display, frontends::Run& run) {
  if (display == Display::stream) return frontends::stream::play(run, STDIN_FILENO, STDOUT_FILENO);
  if (display == Display::terminal) {
#ifdef COURSE_TERMINAL_FRONTEND
    frontends::terminal::Options options;
    options.tunes = request.tunes == "silent" ? frontends::terminal::Tunes::silent
                                              : frontends::terminal::Tunes::bell;
    using frontends::terminal::Pixels;
    using frontends::terminal::Symbols;
    if (request.symbols == "sextants") options.symbols = Symbols::sextants;
    if (request.symbols == "quadrants") options.symbols = Symbols::quadrants;
    if (request.pixels == "sixel") options.pixels = Pixels::sixel;
    if (request.pixels == "kitty") options.pixels = Pixels::kitty;
    if (request.pixels == "symbols") options.pixels = Pixels::symbols;
    return frontends::terminal::play(run, options);
#else
    throw CommandError(exit_failure, "this build has no terminal display");
#endif
  }
#ifdef COURSE_WINDOW_FRONTEND
  frontends::window::Options options;
  options.scale = request.scale;
  options.capture = request.capture;
  options.title = "course: " + std::filesystem::path(request.file).filename().string();
  return frontends::window::play(run, options);
#else
  throw CommandError(exit_failure, "this build has no window display");
#endif
}

// The name of the program that was running, from the live area.
std::string running_program(const platform::LiveArea& area, const std::string& first) {
  const std::string name(area.program.data(), strnlen(area.program.data(), area.program.size()));
  return name.empty() ? first : name;
}

}  // namespace

int play(Args args) {
  PlayRequest request = parse(args);
  if (std::filesystem::is_directory(request.file))
    throw CommandError(exit_usage,
                       "taking a course from a folder is not built yet; give a SESSION file");
  platform::Session session = load(request.file);
  if (request.program.empty()) {
    request.program = session.block.str(frame::cells::next_program);
    if (request.program.empty()) usage_error("the session names no next_program; give PROGRAM");
  }
  const Display display =
      request.display.value_or(isatty(STDOUT_FILENO) ? Display::terminal : Display::window);

  frontends::catch_stop_signals();
  const LiveFile live{live_path(request.file)};
  platform::LiveMapping mapping = platform::LiveMapping::create(live.path, session.machine);
  ProgramRun run(mapping.area(), request, live.path);

  frontends::Ending ending = frontends::Ending::run_ended;
  try {
    ending = show(request, display, run);
  } catch (const CommandError&) {
    run.stop();
    throw;
  } catch (const std::exception& problem) {
    run.stop();
    throw CommandError(exit_failure, problem.what());
  }
  // The front end has restored the terminal: now the report can be read.
  const std::string program = running_program(mapping.area(), request.program);
  if (ending != frontends::Ending::run_ended) run.stop();
  std::cerr << run.messages();
  if (ending == frontends::Ending::interrupted) {
    const int signal = frontends::stop_signal();
    const char* name = sigabbrev_np(signal);
    std::cerr << "course play: stopped by SIG" << (name ? name : "?") << "; the session is kept in "
              << request.file << '\n';
    return 128 + signal;
  }
  if (ending == frontends::Ending::closed) return exit_ok;
  const int status = run.status();
  if (WIFSIGNALED(status)) {
    std::cerr << program << ": crashed (signal " << WTERMSIG(status) << "); the session is kept in "
              << request.file << '\n';
    return exit_failure;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : exit_failure;
}

}  // namespace tools

// Runs the session's programs in a child process, as `course run` does, with
// the live machine shared through a mapping, and shows it in the chosen front
// end in this process. The session file is kept however the run ends.
#include "frontends/play/attach.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "frame/block.h"
#include "frontends/host/final_wait.h"
#include "platform/launch.h"
#include "platform/live.h"

namespace frontends {

namespace {

using tools::CommandError;
using tools::exit_failure;
using tools::exit_ok;
using tools::exit_usage;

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
class ProgramRun : public Run {
 public:
  ProgramRun(platform::LiveArea& area, const PlayRequest& request,
             const std::filesystem::path& live, const platform::SessionLock& lock)
      : area_(area) {
    errors_ = memfd_create("course-play-errors", MFD_CLOEXEC);
    if (errors_ < 0)
      throw CommandError(exit_failure,
                         std::string("cannot keep messages: ") + std::strerror(errno));
    std::cout.flush();
    std::cerr.flush();
    const pid_t runner = getpid();
    child_ = fork();
    if (child_ < 0)
      throw CommandError(exit_failure, std::string("cannot fork: ") + std::strerror(errno));
    if (child_ == 0) {
      lock.hand_to_programs();
      start_programs(request, live, runner);
    }
    setpgid(child_, child_);  // also in the child: whichever comes first
    end_ = static_cast<int>(syscall(SYS_pidfd_open, child_, 0));  // -1: the front end looks
  }

  ~ProgramRun() override {
    stop();
    if (errors_ >= 0) close(errors_);
    if (end_ >= 0) close(end_);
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

  int end_fd() override { return end_; }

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
  [[noreturn]] void start_programs(const PlayRequest& request, const std::filesystem::path& live,
                                   pid_t runner) {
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
      options.runner = runner;
      options.programs = request.programs;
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
  int end_ = -1;  // a pidfd of the child, readable when it ends
  bool ended_ = false;
  int status_ = 0;
};

// The name of the program that was running, from the live area.
std::string running_program(const platform::LiveArea& area, const std::string& first) {
  const std::string name(area.program.data(), strnlen(area.program.data(), area.program.size()));
  return name.empty() ? first : name;
}

int play(PlayRequest request, const Show& show) {
  const platform::SessionLock lock = tools::lock_session(request.file);
  platform::remove_stale_live_areas(request.file);
  platform::Session session = tools::load(request.file);
  if (request.program.empty()) {
    request.program = session.block.str(frame::cells::next_program);
    if (request.program.empty())
      tools::usage_error("the session names no next_program; give PROGRAM");
  }

  catch_stop_signals();
  const LiveFile live{platform::live_area_path(request.file, getpid())};
  platform::LiveMapping mapping = platform::LiveMapping::create(live.path, session.machine);
  ProgramRun programs(mapping.area(), request, live.path, lock);
  // A run that ends by handing over to no one still shows its last screen
  // until the wait the last program left is answered.
  RunWithFinalWait run(programs, request.file, [&] {
    return WIFEXITED(programs.status()) && WEXITSTATUS(programs.status()) == exit_ok;
  });

  Ending ending = Ending::run_ended;
  try {
    ending = show(run, request);
  } catch (const CommandError&) {
    programs.stop();
    throw;
  } catch (const std::exception& problem) {
    programs.stop();
    throw CommandError(exit_failure, problem.what());
  }
  // The front end has restored the terminal: now the report can be read.
  const std::string program = running_program(mapping.area(), request.program);
  if (ending != Ending::run_ended) programs.stop();
  std::cerr << programs.messages();
  // The stream display's standard output carries its messages alone.
  if (request.course_dir)
    (request.display == Display::stream ? std::cerr : std::cout)
        << tools::course_end_message(*request.course_dir, request.file, request.course);
  if (ending == Ending::interrupted) {
    const int signal = stop_signal();
    const char* name = sigabbrev_np(signal);
    std::cerr << "course play: stopped by SIG" << (name ? name : "?") << "; the session is kept in "
              << request.file << '\n';
    return 128 + signal;
  }
  if (ending == Ending::closed) return exit_ok;
  const int status = programs.status();
  if (WIFSIGNALED(status)) {
    std::cerr << program << ": crashed (signal " << WTERMSIG(status) << "); the session is kept in "
              << request.file << '\n';
    return exit_failure;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : exit_failure;
}

}  // namespace

int play_main(int argc, char** argv, const Show& show) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& arg : args) {
    if (arg == "--") break;  // the words after it are names, never options
    if (arg == "--help" || arg == "-h") {
      std::cout << tools::help_play_session;
      return exit_ok;
    }
  }
  try {
    return play(tools::parse_play(args), show);
  } catch (const CommandError& problem) {
    std::cerr << "course play: " << problem.what();
    if (problem.status() == exit_usage) std::cerr << " (see course play --help)";
    std::cerr << '\n';
    return problem.status();
  } catch (const std::exception& problem) {
    std::cerr << "course play: " << problem.what() << '\n';
    return exit_failure;
  }
}

}  // namespace frontends

// course run FILE PROGRAM [--keys KEYS] [--keys-file PATH] [--stop-at NAME]
//                         [--trace PATH] [--printer SPEC] [--max-starts N] [--programs DIR]
// course run COURSE_DIR [--session PATH] [--learner NAME] [the same options]
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>

#include "platform/file_read.h"
#include "platform/keys.h"
#include "platform/launch.h"
#include "platform/live.h"
#include "tools/commands.h"
#include "tools/course_dir.h"
#include "tools/cut_short.h"
#include "tools/names.h"
#include "tools/program_directory.h"
#include "tools/settings.h"
#include "tools/values.h"

namespace tools {

namespace {

constexpr std::array options{
    cli::Option{"--keys", "KEYS", "the keys to type"},
    cli::Option{"--keys-file", "PATH", "the keys from a file"},
    cli::Option{"--stop-at", "NAME", "stop where a program would start NAME"},
    cli::Option{"--trace", "PATH", "write what happens as JSON lines"},
    cli::Option{"--snapshots", "DIR", "keep the session at every new screen"},
    cli::Option{"--printer", "SPEC", "where the printed bytes go"},
    cli::Option{"--max-starts", "N", "stop before the (N+1)-th start"},
    cli::Option{"--programs", "DIR", "start the programs from DIR"},
    cli::Option{"--session", "PATH", "the learner's session of a course"},
    cli::Option{"--learner", "NAME", "the learner who takes a course"},
};

struct RunRequest {
  std::string file;
  std::string program;
  std::optional<std::string> keys;
  std::optional<std::string> printer;
  platform::RunOptions options;
  std::optional<std::string> course_dir;  // taking a course: FILE is the learner's session
  CourseOptions course;
};

RunRequest parse(Args args) {
  RunRequest request;
  const std::vector<std::string> positional =
      read_options(args, options, [&](const std::string& arg, const OptionValue& value) {
        if (arg == "--keys" || arg == "--keys-file") {
          if (request.keys) usage_error("give the keys once: --keys or --keys-file");
          request.keys = arg == "--keys" ? value() : read_keys_file(value());
        } else if (read_course_option(request.course, arg, value)) {
        } else if (arg == "--stop-at") {
          request.options.stop_at = value();
        } else if (arg == "--trace") {
          const std::string& path = value();
          if (path.empty()) usage_error("--trace needs a PATH");
          request.options.trace = absolute_path(path).string();
        } else if (arg == "--snapshots") {
          const std::string& path = value();
          if (!is_course_dir(path)) usage_error("--snapshots takes a folder that is there");
          request.options.snapshots = absolute_path(path).string();
        } else if (arg == "--printer") {
          request.printer = value();
        } else if (arg == "--max-starts") {
          const std::string& text = value();
          const auto count = parse_count(text);
          if (!count || *count > 1000000000)
            usage_error("--max-starts takes a whole number, found \"" + text + "\"");
          request.options.max_starts = static_cast<long>(*count);
        } else if (arg == "--programs") {
          request.options.programs = named_program_directory(value()).string();
        } else {
          return false;
        }
        return true;
      });
  if (request.options.programs.empty()) request.options.programs = own_program_directory().string();
  if (const auto target = read_course_target(positional, request.course)) {
    request.course_dir = target->course_dir;
    request.file = target->file;
    request.program = "course-controller";
    return request;
  }
  // A lone word that names nothing is most likely a course folder mistyped.
  std::error_code error;
  if (positional.size() == 1 &&
      !std::filesystem::exists(std::filesystem::symlink_status(positional[0], error)))
    missing_path(positional[0]);
  if (positional.size() != 2) usage_error("give FILE and PROGRAM, or a COURSE_DIR");
  request.file = absolute_path(positional[0]).string();
  request.program = positional[1];
  if (request.program.empty()) usage_error("PROGRAM is empty");
  return request;
}

// The session as the run starts it: the key script, the printer and the
// program directory set. The first program's start saves it.
platform::Session prepare_session(const RunRequest& request) {
  platform::Session session = load(request.file);
  settle_program_directory(session, request.options.programs, "course run");
  forget_program_cut_short(session, request.program);
  if (request.keys) {
    if (request.keys->size() > platform::max_key_script_bytes)
      usage_error("--keys: " + std::to_string(request.keys->size()) +
                  " bytes of keys, more than a session keeps (" +
                  std::to_string(platform::max_key_script_bytes) + ")");
    try {
      // Kept in the form `show` gives it back in, so that the programs only
      // read it on.
      session.key_script = platform::format_keys(platform::parse_keys(*request.keys));
    } catch (const std::exception& problem) {
      usage_error("--keys: " + std::string(problem.what()));
    }
    if (session.key_script.size() > platform::max_key_script_bytes)
      usage_error("--keys: the keys take " + std::to_string(session.key_script.size()) +
                  " bytes, more than a session keeps (" +
                  std::to_string(platform::max_key_script_bytes) + ")");
  }
  if (request.printer) {
    try {
      session.printer = printer_setting(*request.printer);
      session.printed_bytes = 0;  // a new printer starts its count afresh
    } catch (const NameError& problem) {
      usage_error("--printer: " + std::string(problem.what()));
    }
  }
  return session;
}

// The programs append to the trace; a run starts it empty. It holds what the
// learner typed: readable by its owner only.
void start_trace(const std::string& path) {
  if (path.empty()) return;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    throw CommandError(exit_failure, "--trace: " + path + " is " +
                                         std::string(platform::file_type_name(info.st_mode)) +
                                         ", not a file");
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0)
    throw CommandError(exit_failure,
                       "cannot write the trace " + path + ": " + std::strerror(errno));
  close(fd);
}

// The program that was running when the run's process died: the last one the
// session knows of, or the first of the run.
std::string crashed_program(const RunRequest& request) {
  try {
    const platform::Session session = platform::load_session(request.file);
    if (!session.last_program.empty()) return session.last_program;
  } catch (const std::exception&) {
  }
  return request.program;
}

}  // namespace

const cli::Options run_options = options;

namespace {

constexpr std::array stop_signals{SIGTERM, SIGINT, SIGHUP};

// Waits for the chain to end and passes every stop signal this process gets
// on to it; returns the chain's wait status and the last signal passed on.
std::pair<int, int> follow(pid_t child) {
  sigset_t waited;
  sigemptyset(&waited);
  sigaddset(&waited, SIGCHLD);
  for (const int signal : stop_signals) sigaddset(&waited, signal);
  int forwarded = 0;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return {status, forwarded};
    if (done < 0 && errno != EINTR)
      throw CommandError(exit_failure,
                         std::string("cannot wait for the run: ") + std::strerror(errno));
    siginfo_t info{};
    const int signal = sigwaitinfo(&waited, &info);
    if (signal > 0 && signal != SIGCHLD) {
      kill(child, signal);
      forwarded = signal;
    }
  }
}

}  // namespace

int run(Args args) {
  const RunRequest request = parse(args);
  const platform::SessionLock lock = lock_session(request.file);
  platform::remove_stale_live_areas(request.file);
  if (request.course_dir)
    prepare_course_session(*request.course_dir, request.file, request.printer.has_value());
  platform::Session session = prepare_session(request);
  start_trace(request.options.trace);
  std::cout.flush();
  std::cerr.flush();
  // The stop signals wait, blocked, until the chain runs; then they are
  // passed on to it.
  sigset_t blocked, before;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGCHLD);
  for (const int signal : stop_signals) sigaddset(&blocked, signal);
  sigprocmask(SIG_BLOCK, &blocked, &before);
  platform::RunOptions options = request.options;
  options.runner = getpid();
  const pid_t child = fork();
  if (child < 0)
    throw CommandError(exit_failure, std::string("cannot fork: ") + std::strerror(errno));
  if (child == 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    lock.hand_to_programs();
    try {
      platform::launch(request.file, std::move(session), request.program, options);
    } catch (const std::exception& problem) {
      std::cerr << request.program << ": " << problem.what() << '\n';
    }
    std::cerr.flush();
    _exit(exit_failure);
  }

  const auto [status, forwarded] = follow(child);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status) && forwarded != 0 && WTERMSIG(status) == forwarded) {
    const char* name = sigabbrev_np(forwarded);
    std::cerr << "course run: stopped by SIG" << (name ? name : "?") << "; the session is kept in "
              << request.file << '\n';
    return 128 + forwarded;
  }
  if (WIFSIGNALED(status)) {
    std::cerr << crashed_program(request) << ": crashed (signal " << WTERMSIG(status) << ")\n";
    return exit_failure;
  }
  return exit_failure;
}

}  // namespace tools

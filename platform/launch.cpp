/*
 * Starts the programs of a run and lets each one find its session again after the exec. launch()
 * writes the run's settings into the environment, builds a PcConsole and has it start the first
 * program; in the new process open_console() reads the same variables back into a console. The
 * environment must be complete before the start, since exec hands it on. Trouble before a console
 * exists goes to stderr with exit_other, while a fault of the first start is recorded in the
 * session.
 */
#include "platform/launch.h"

#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/pc_console.h"

namespace platform {

namespace {

// An unset variable and an empty one read alike, so settings may be exported as "" to mean none.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

RunOptions options_from_environment() {
  RunOptions options;
  options.trace = env("COURSE_TRACE");
  options.stop_at = env("COURSE_STOP_AT");
  options.live = env("COURSE_LIVE");
  options.programs = env("COURSE_PROGRAMS");
  options.snapshots = env("COURSE_SNAPSHOTS");
  // Unset keeps the default of 10000; text without digits reads as 0, at which start() stops
  // before any start.
  if (const std::string max = env("COURSE_MAX_STARTS"); !max.empty())
    options.max_starts = std::strtol(max.c_str(), nullptr, 10);
  if (const std::string runner = env("COURSE_RUNNER"); !runner.empty())
    options.runner = static_cast<pid_t>(std::strtol(runner.c_str(), nullptr, 10));
  return options;
}

void set_program_directory(const std::string& programs) {
  if (programs.empty()) {
    // A value inherited from the caller's environment would otherwise win over the folder the
    // session names.
    unsetenv("COURSE_PROGRAMS");
  } else {
    setenv("COURSE_PROGRAMS", programs.c_str(), 1);
  }
}

// The chain ends with its runner: the kernel kills this process when the
// runner goes. Armed at every program start; a runner already gone before
// the arming is seen as another parent.
void die_with_runner(pid_t runner) {
  if (runner <= 0) return;
  // Armed before the parent is checked: a runner that dies between the two calls is caught by the
  // signal, one that died earlier by the check. Exec keeps the parent, so the comparison holds
  // along the chain.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != runner) _exit(exit_other);
}

[[noreturn]] void give_up(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(exit_other);
}

std::unique_ptr<PcConsole> console_for(const std::filesystem::path& path, RunOptions options,
                                       long starts, std::string program) {
  try {
    // The name is copied, not moved, because the handler below still needs it.
    return std::make_unique<PcConsole>(path, std::move(options), starts, program);
  } catch (const SessionError& problem) {
    give_up(program.empty() ? std::string(problem.what()) : program + ": " + problem.what());
  }
}

// The run's settings in the environment, where every program of the run
// finds them.
void set_run_environment(const std::filesystem::path& path, const RunOptions& options) {
  setenv("COURSE_SESSION", path.c_str(), 1);
  setenv("COURSE_TRACE", options.trace.c_str(), 1);
  setenv("COURSE_STOP_AT", options.stop_at.c_str(), 1);
  if (options.snapshots.empty()) {
    unsetenv("COURSE_SNAPSHOTS");
  } else {
    setenv("COURSE_SNAPSHOTS", options.snapshots.c_str(), 1);
  }
  setenv("COURSE_MAX_STARTS", std::to_string(options.max_starts).c_str(), 1);
  // start() exports its own count plus one before each exec. With a maximum of 1 the launcher
  // passes at 0, and the first program reads 1 and stops at its next start.
  setenv("COURSE_STARTS", "0", 1);
  if (options.runner > 0) {
    setenv("COURSE_RUNNER", std::to_string(static_cast<long>(options.runner)).c_str(), 1);
  } else {
    unsetenv("COURSE_RUNNER");
  }
  // Comes before the leftovers are removed, so a process whose runner is gone leaves the files
  // alone.
  die_with_runner(options.runner);
  if (options.live.empty()) {
    unsetenv("COURSE_LIVE");
  } else {
    setenv("COURSE_LIVE", options.live.c_str(), 1);
  }
  set_program_directory(options.programs);
  // The run holds the session's lock: every temporary beside it is a
  // leftover of a save that was cut, whatever process made it.
  remove_leftover_temporaries(path);
}

[[noreturn]] void start_first(PcConsole& console, std::string_view program) {
  try {
    // True skips the COURSE_STOP_AT test: a first program of that name still runs.
    console.start(program, true);
  } catch (const frame::Fault& problem) {
    console.stop_with_fault(program, problem.what());
  }
}

}  // namespace

std::string program_problem(std::string_view programs, std::string_view name) {
  const std::string wanted(name);
  if (wanted.empty()) return "start program: the program name is empty";
  if (wanted.find('/') != std::string::npos || wanted.find('\\') != std::string::npos)
    return "start program: \"" + wanted + "\" has a path separator; a program is named, not a path";
  if (wanted == "." || wanted == "..") return "start program: \"" + wanted + "\" is not a program";
  const std::filesystem::path executable = std::filesystem::path(programs) / wanted;
  // One look at the file; exec itself refuses one this user may not run.
  struct stat info {};
  // One execute bit of the three is enough: mode 0711 passes, 0644 does not. stat follows links,
  // so a link to an executable file counts.
  if (stat(executable.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
    return "start program: no program \"" + wanted + "\" in \"" + std::string(programs) + "\"";
  return {};
}

void launch(const std::filesystem::path& session, std::string_view program,
            const RunOptions& options) {
  // Absolute, so that a program that changes its directory still finds the session.
  const std::filesystem::path path = std::filesystem::absolute(session);
  set_run_environment(path, options);
  start_first(*console_for(path, options, 0, ""), program);
}

// Loads nothing: the prepared session goes straight into the console. The save before the exec
// refuses it when the file's generation no longer matches.
void launch(const std::filesystem::path& session, Session&& prepared, std::string_view program,
            const RunOptions& options) {
  const std::filesystem::path path = std::filesystem::absolute(session);
  set_run_environment(path, options);
  // On the heap: the session is large.
  const auto console = std::make_unique<PcConsole>(path, std::move(prepared), options, 0, "");
  start_first(*console, program);
}

}  // namespace platform

namespace frame {

std::unique_ptr<Console> open_console() {
  const char* path = std::getenv("COURSE_SESSION");
  if (!path || !*path)
    platform::give_up(std::string(program_invocation_short_name) +
                      ": a lesson program of the course; start it in a session with "
                      "\"course run SESSION " +
                      program_invocation_short_name + "\"");
  const long starts = std::strtol(platform::env("COURSE_STARTS").c_str(), nullptr, 10);
  platform::RunOptions options = platform::options_from_environment();
  platform::die_with_runner(options.runner);
  return platform::console_for(path, std::move(options), starts, program_invocation_short_name);
}

}  // namespace frame

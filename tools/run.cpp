// course run FILE PROGRAM [--keys KEYS] [--stop-at NAME] [--trace PATH]
//                         [--printer SPEC] [--max-starts N] [--programs DIR]
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>

#include "platform/keys.h"
#include "platform/launch.h"
#include "tools/commands.h"
#include "tools/names.h"
#include "tools/program_directory.h"
#include "tools/settings.h"
#include "tools/values.h"

namespace tools {

namespace {

struct RunRequest {
  std::string file;
  std::string program;
  std::optional<std::string> keys;
  std::optional<std::string> printer;
  platform::RunOptions options;
};

RunRequest parse(Args args) {
  RunRequest request;
  const std::vector<std::string> positional =
      read_options(args, [&](const std::string& arg, const OptionValue& value) {
        if (arg == "--keys") {
          request.keys = value();
        } else if (arg == "--stop-at") {
          request.options.stop_at = value();
        } else if (arg == "--trace") {
          const std::string& path = value();
          if (path.empty()) usage_error("--trace needs a PATH");
          request.options.trace = absolute_path(path).string();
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
  if (positional.size() != 2) usage_error("give FILE and PROGRAM");
  request.file = absolute_path(positional[0]).string();
  request.program = positional[1];
  if (request.program.empty()) usage_error("PROGRAM is empty");
  if (request.options.programs.empty()) request.options.programs = own_program_directory().string();
  return request;
}

// The session as the run starts it: the key script, the printer and the
// program directory set.
void prepare_session(const RunRequest& request) {
  platform::Session session = load(request.file);
  settle_program_directory(session, request.options.programs, "course run");
  if (request.keys) {
    try {
      platform::parse_keys(*request.keys);
    } catch (const std::exception& problem) {
      usage_error("--keys: " + std::string(problem.what()));
    }
    session.key_script = *request.keys;
  }
  if (request.printer) {
    try {
      session.printer = printer_setting(*request.printer);
      session.printed_bytes = 0;  // a new printer starts its count afresh
    } catch (const NameError& problem) {
      usage_error("--printer: " + std::string(problem.what()));
    }
  }
  save(request.file, session);
}

// The programs append to the trace; a run starts it empty.
void start_trace(const std::string& path) {
  if (path.empty()) return;
  std::ofstream trace(path, std::ios::trunc);
  if (!trace) throw CommandError(exit_failure, "cannot write the trace " + path);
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

int run(Args args) {
  const RunRequest request = parse(args);
  prepare_session(request);
  start_trace(request.options.trace);
  std::cout.flush();
  std::cerr.flush();
  const pid_t child = fork();
  if (child < 0)
    throw CommandError(exit_failure, std::string("cannot fork: ") + std::strerror(errno));
  if (child == 0) {
    try {
      platform::launch(request.file, request.program, request.options);
    } catch (const std::exception& problem) {
      std::cerr << request.program << ": " << problem.what() << '\n';
    }
    std::cerr.flush();
    _exit(exit_failure);
  }

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      throw CommandError(exit_failure,
                         std::string("cannot wait for the run: ") + std::strerror(errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    std::cerr << crashed_program(request) << ": crashed (signal " << WTERMSIG(status) << ")\n";
    return exit_failure;
  }
  return exit_failure;
}

}  // namespace tools

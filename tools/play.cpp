// course play SESSION [PROGRAM] [--display terminal|window] [options]
//
// Reads and checks the command line, the session and the display here, in
// the light `course` that loads no display library, then hands the run to the
// front end's own executable beside `course` (course-terminal or
// course-window), which runs the programs and shows them.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "frame/block.h"
#include "platform/launch.h"
#include "tools/command.h"
#include "tools/commands.h"
#include "tools/course_dir.h"
#include "tools/cut_short.h"
#include "tools/play_request.h"
#include "tools/program_directory.h"

namespace tools {

using tools::Display;
using tools::display_name;
using tools::parse_play;
using tools::play_args;
using tools::PlayRequest;

namespace {

// Why the display cannot be shown here, or "" when it can: the terminal needs
// one on standard input and output; a window needs a display server (or a
// video driver that SDL_VIDEODRIVER names). Without this SDL would fall back
// to a display nobody sees, and the run would wait for keys nobody can type.
std::string display_problem(Display display, bool chosen) {
  if (display == Display::stream) return {};  // another process reads and writes it
  if (display == Display::terminal) {
    // Both ends are needed, although play() picks the terminal by looking at standard output
    // alone. With keys piped in and the output on a terminal, the default is the terminal and this
    // test then refuses it.
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return {};
    return "no terminal: the terminal display needs one on standard input and output";
  }
  // One variable with a value is enough, and one set to "" counts as unset. Only the environment
  // is looked at; no connection to a display server is tried here.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    if (const char* value = std::getenv(name); value && *value) return {};
  // When the window was not asked for, the message also says why one was wanted: standard output
  // is no terminal.
  return std::string("no window display: neither DISPLAY nor WAYLAND_DISPLAY is set") +
         (chosen ? "" : ", and standard output is not a terminal");
}

// The front end's executable: among this course's programs (beside `course`
// in a build, in libexec/course/ of an install).
std::filesystem::path front_end_executable(Display display) {
  // Looked for in this course's own folder and not in `request.programs`, so --programs changes
  // which programs run but not which front end shows them.
  return own_program_directory() / (std::string("course-") + display_name(display));
}

// Replaces this process by the front end, so on success nothing after execv runs, destructors
// included. It leaves only by throwing. `request.display` must be set, as play() sees to.
[[noreturn]] void start_front_end(const PlayRequest& request) {
  const Display display = *request.display;
  const std::filesystem::path executable = front_end_executable(display);
  // Tested beforehand so that a build without this front end gets a plain message of its own
  // instead of the system's reason for a failed start.
  if (access(executable.c_str(), X_OK) != 0)
    throw CommandError(exit_failure,
                       std::string("this build has no ") + display_name(display) + " display");
  std::vector<std::string> args = play_args(request);
  args.insert(args.begin(), executable.string());
  // execv wants an array of writable strings that ends with a null pointer. The pointers lead into
  // the strings of `args`, which must stay unchanged from here to the call.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Text still waiting in the stream buffers would be lost when the process image is replaced.
  std::cout.flush();
  std::cerr.flush();
  execv(executable.c_str(), argv.data());
  throw CommandError(exit_failure,
                     "cannot start " + executable.string() + ": " + std::strerror(errno));
}

}  // namespace

int play(Args args) {
  PlayRequest request = parse_play(args);
  {
    // A session another run holds is refused before any display is looked
    // for; the front end takes the lock again for the whole chain.
    const platform::SessionLock probe = lock_session(request.file);
    if (request.course_dir) prepare_course_session(*request.course_dir, request.file, false);
    platform::Session session = load(request.file);
    bool changed = settle_program_directory(session, request.programs, "course play");
    if (request.program.empty()) {
      request.program = session.block.str(frame::cells::next_program);
      if (request.program.empty()) usage_error("the session names no next_program; give PROGRAM");
    }
    changed = forget_program_cut_short(session, request.program) || changed;
    // A program that cannot start is refused before any display opens, with
    // the message its start would give; the session is left as it is.
    if (const std::string problem = platform::program_problem(request.programs, request.program);
        !problem.empty()) {
      std::cerr << request.program << ": " << problem << '\n';
      return platform::exit_fault;
    }
    const bool chosen = request.display.has_value();
    if (!chosen) request.display = isatty(STDOUT_FILENO) ? Display::terminal : Display::window;
    if (const std::string problem = display_problem(*request.display, chosen); !problem.empty())
      throw CommandError(exit_failure, problem);
    if (request.keys) {
      set_key_script(session, *request.keys, "--keys-file");
      changed = true;
    }
    if (changed) save(request.file, session);
  }
  start_front_end(request);
}

}  // namespace tools

// course play SESSION [PROGRAM] [--display terminal|window] [options]
//
// Reads and checks the command line, the session and the display here, in
// the light `course` that loads no display library, then hands the run to the
// front end's own executable beside `course` (course-terminal or
// course-window), which runs the programs and shows them.
#include "tools/play.h"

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
#include "tools/values.h"

namespace tools {

const std::string_view help_play_session =
    R"(usage: course play SESSION [PROGRAM] [--display terminal|window] [options]
       course play COURSE_DIR [--display terminal|window]

Starts PROGRAM (default: the session's next_program) in the session, as
`course run` does, with a front end attached for a person: it shows the
screen whenever it changes and types the keys pressed into the session's
keyboard. It ends when a program hands over to the empty name, ends or
faults; at a hand-over to the empty name the last screen stays until the key
of the wait that program left for the next one is pressed (pause_mode:
Space, Space or Q, or any key). The session file is kept in every case, also
when the run is interrupted or a program crashes.

  --display terminal|window  where to show the session (default: the terminal
                             when standard output is one, else a window);
                             `--display stream` is the course server's: the
                             screen as messages on standard output, keys
                             from standard input; with
                             no terminal there, or no DISPLAY or
                             WAYLAND_DISPLAY for a window, it is refused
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

exit status: 0 the run ended or the window was closed; 4 a program fault,
or a PROGRAM that cannot start, refused before anything runs (stderr:
"PROGRAM: message"); 1 a program crashed, no display, or anything else; 2 a
usage error; 128+N when signal N stopped the run.
)";

PlayRequest parse_play(Args args) {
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

const char* display_name(Display display) {
  switch (display) {
    case Display::terminal:
      return "terminal";
    case Display::window:
      return "window";
    case Display::stream:
      return "stream";
  }
  return "terminal";
}

std::vector<std::string> play_args(const PlayRequest& request) {
  std::vector<std::string> args = {request.file};
  if (!request.program.empty()) args.push_back(request.program);
  if (request.display) args.insert(args.end(), {"--display", display_name(*request.display)});
  args.insert(args.end(), {"--tunes", request.tunes, "--pixels", request.pixels, "--symbols",
                           request.symbols, "--scale", std::to_string(request.scale)});
  if (!request.capture.empty()) args.insert(args.end(), {"--capture", request.capture});
  return args;
}

namespace {

// Why the display cannot be shown here, or "" when it can: the terminal needs
// one on standard input and output; a window needs a display server (or a
// video driver that SDL_VIDEODRIVER names). Without this SDL would fall back
// to a display nobody sees, and the run would wait for keys nobody can type.
std::string display_problem(Display display, bool chosen) {
  if (display == Display::stream) return {};  // another process reads and writes it
  if (display == Display::terminal) {
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return {};
    return "no terminal: the terminal display needs one on standard input and output";
  }
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    if (const char* value = std::getenv(name); value && *value) return {};
  return std::string("no window display: neither DISPLAY nor WAYLAND_DISPLAY is set") +
         (chosen ? "" : ", and standard output is not a terminal");
}

// The front end's executable: beside the running `course`.
std::filesystem::path front_end_executable(Display display) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string name = std::string("course-") + display_name(display);
  return error ? std::filesystem::path(name) : self.parent_path() / name;
}

[[noreturn]] void start_front_end(const PlayRequest& request) {
  const Display display = *request.display;
  const std::filesystem::path executable = front_end_executable(display);
  if (access(executable.c_str(), X_OK) != 0)
    throw CommandError(exit_failure,
                       std::string("this build has no ") + display_name(display) + " display");
  std::vector<std::string> args = play_args(request);
  args.insert(args.begin(), executable.string());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::cout.flush();
  std::cerr.flush();
  execv(executable.c_str(), argv.data());
  throw CommandError(exit_failure,
                     "cannot start " + executable.string() + ": " + std::strerror(errno));
}

}  // namespace

int play(Args args) {
  PlayRequest request = parse_play(args);
  if (std::filesystem::is_directory(request.file))
    throw CommandError(exit_usage,
                       "taking a course from a folder is not built yet; give a SESSION file");
  // A session another run holds is refused before any display is looked
  // for; the front end takes the lock again for the whole chain.
  { const platform::SessionLock probe = lock_session(request.file); }
  const platform::Session session = load(request.file);
  if (request.program.empty()) {
    request.program = session.block.str(frame::cells::next_program);
    if (request.program.empty()) usage_error("the session names no next_program; give PROGRAM");
  }
  // A program that cannot start is refused before any display opens, with
  // the message its start would give; the session is left as it is.
  if (const std::string problem = platform::program_problem(session.programs, request.program);
      !problem.empty()) {
    std::cerr << request.program << ": " << problem << '\n';
    return platform::exit_fault;
  }
  const bool chosen = request.display.has_value();
  if (!chosen) request.display = isatty(STDOUT_FILENO) ? Display::terminal : Display::window;
  if (const std::string problem = display_problem(*request.display, chosen); !problem.empty())
    throw CommandError(exit_failure, problem);
  start_front_end(request);
}

}  // namespace tools

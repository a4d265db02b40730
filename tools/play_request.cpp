// The command line of `course play`: `course` reads and checks it before it
// hands the run to the front end's own executable, which reads the same
// command line again.
#include "tools/play_request.h"

#include <array>
#include <string>

#include "tools/command.h"
#include "tools/commands.h"
#include "tools/course_dir.h"
#include "tools/program_directory.h"
#include "tools/values.h"

namespace tools {

// The defaults named in this text are kept elsewhere: bell, auto and scale 2 are the initial
// values in PlayRequest, and the choice between terminal and window is made in play. A changed
// default has to be changed here as well.
const std::string_view help_play_session =
    R"(usage: course play SESSION [PROGRAM] [--display terminal|window] [options]
       course play COURSE_DIR [--learner NAME] [--session PATH] [--display ...]

Starts PROGRAM (default: the session's next_program) in the session, as
`course run` does, with a front end attached for a person: it shows the
screen whenever it changes and types the keys pressed into the session's
keyboard. It ends when a program hands over to the empty name, ends or
faults; at a hand-over to the empty name the last screen stays until the key
of the wait that program left for the next one is pressed (pause_mode:
Space, Space or Q, or any key). The session file is kept in every case, also
when the run is interrupted or a program crashes.

With a COURSE_DIR it takes the course as `course run COURSE_DIR` does: the
learner's session ($XDG_STATE_HOME/course/<course>/<learner>.session, made
on first use; --learner NAME, default the user name; or --session PATH),
course-controller driving the script, and the place kept when the learner
stops (Q at a prompt that offers it). The report prints to a PDF beside the
session unless the course names another printer; when the run ends the
learner is told where it is, or how to go on.

  --keys-file PATH           keys typed before the person's, in the notation
                             of course run --keys; line ends are not keys,
                             and a line that begins with # is a comment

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
                             terminal shows one, outside tmux and screen:
                             by its terminfo name, else by its answer to a
                             device attributes request, waited for at most
                             200 ms)
  --symbols auto|quadrants|sextants
                             terminal: the block symbols that draw the
                             320x200 screen (default auto: sextants where the
                             terminal is known to draw them, else quadrants)
  --forty auto|full-width|spaced|double-width
                             terminal: how a cell of the 40-column screens
                             (and of the 320x200 screen's text) fills its two
                             terminal columns: its full-width form (the
                             printable ASCII characters; the others stay a
                             character and a blank), the character and a
                             blank, or (the 40-column text screen only; the
                             320x200 screen's text is then spaced) the
                             character on a line of double-width characters
                             (default auto: full-width, but spaced on the
                             Linux console, whose font has no full-width
                             forms, and double-width in xterm, whose fonts
                             may have none)
  --scale N                  window: its first size, 640x400 times N
                             (default 2)
  --capture PATH             window: write what it shows to PATH (PPM) after
                             every redraw
  --programs DIR             start the programs from DIR (default: the
                             folder of this course's programs)

In the terminal, ^C ends the run; a terminal larger than 80x25 gets the
screen centred and a finer picture of the 320x200 screen. Closing the window
ends it.

exit status: 0 the run ended or the window was closed; 4 a program fault,
or a PROGRAM that cannot start, refused before anything runs (stderr:
"PROGRAM: message"); 1 a program crashed, no display, or anything else; 2 a
usage error; 128+N when signal N stopped the run.
)";

namespace {

// parse_play hands this table to read_options and then tells the options apart by name, so each
// entry needs a branch there. --session and --learner have none of their own; read_course_option
// is asked for them. A new option that the front end must know also needs a field in PlayRequest
// and a place in play_args, or it is lost when the run is handed over.
constexpr std::array options{
    cli::Option{"--keys-file", "PATH", "keys typed before the person's"},
    cli::Option{"--session", "PATH", "the learner's session of a course"},
    cli::Option{"--learner", "NAME", "the learner who takes a course"},
    cli::Option{"--display", "terminal|window", "where to show the session"},
    cli::Option{"--tunes", "bell|silent", "terminal: tunes ring the bell or not"},
    cli::Option{"--pixels", "auto|sixel|kitty|symbols", "terminal: how graphics are drawn"},
    cli::Option{"--symbols", "auto|quadrants|sextants", "terminal: the block symbols"},
    cli::Option{"--forty", "auto|full-width|spaced|double-width",
                "terminal: a cell of the 40-column screens"},
    cli::Option{"--scale", "N", "window: its first size, 640x400 times N"},
    cli::Option{"--capture", "PATH", "window: write what it shows to PATH"},
    cli::Option{"--programs", "DIR", "start the programs from DIR"},
};

}  // namespace

// Made from the table parse_play reads with, so the two cannot name different options.
const cli::Options play_options = options;

// Works in two stages: the options fill the request through the callback, then the words left over
// decide whether it is a course or a session. Two fields may stay open for play to settle:
// `display` is unset when no --display was given, and `program` is empty when only SESSION was.
PlayRequest parse_play(Args args) {
  PlayRequest request;
  // The callback gets the name of an option and a function that yields its value. It answers true
  // when it has taken the option and false when it does not know it; what read_options returns are
  // the words that are not options.
  const std::vector<std::string> positional =
      read_options(args, options, [&](const std::string& arg, const OptionValue& value) {
        if (arg == "--keys-file") {
          // The file is read while the command line is parsed, so the keys themselves are in the
          // request before play locks or loads the session.
          request.keys = read_keys_file(value());
        } else if (read_course_option(request.course, arg, value)) {
        } else if (arg == "--display") {
          // "stream" is accepted although the message below names only the two displays meant for
          // a person. play_args writes the word too, so the front end's own parse must take it.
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
          // The word is stored first and checked in place; a wrong one ends in the usage error, so
          // no request with it is returned. The same holds for the three options that follow.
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
        } else if (arg == "--forty") {
          request.forty = value();
          if (request.forty != "auto" && request.forty != "full-width" &&
              request.forty != "spaced" && request.forty != "double-width")
            usage_error("--forty takes auto, full-width, spaced or double-width, found \"" +
                        request.forty + "\"");
        } else if (arg == "--scale") {
          const std::string& text = value();
          const auto scale = parse_count(text);
          // No value at all, 0 and 17 are refused alike; 1 and 16 are the outermost sizes taken.
          if (!scale || *scale < 1 || *scale > 16)
            usage_error("--scale takes a whole number from 1 to 16, found \"" + text + "\"");
          // Reached only with a number from 1 to 16, because usage_error does not come back, so
          // the optional holds a value and the cast to int loses nothing.
          request.scale = static_cast<int>(*scale);
        } else if (arg == "--capture") {
          const std::string& path = value();
          // An empty `capture` stands for no capture, and play_args then leaves the option out.
          // Without this check an empty PATH would be dropped in silence.
          if (path.empty()) usage_error("--capture needs a PATH");
          // Made absolute here, so the path handed on to the front end no longer depends on the
          // folder the command was given in.
          request.capture = absolute_path(path).string();
        } else if (arg == "--programs") {
          request.programs = named_program_directory(value()).string();
        } else {
          return false;
        }
        return true;
      });
  // Filled in after the options, when empty can only mean that no folder was named. play_args
  // always passes it on, so the front end starts programs from the folder play has checked.
  if (request.programs.empty()) request.programs = own_program_directory().string();
  // Asked before the words are counted: when they name a course, its target supplies the session
  // file, and the rule of one or two words below is not applied.
  if (const auto target = read_course_target(positional, request.course)) {
    // From here on a set course_dir is what marks the request as a course; play and play_args both
    // branch on it.
    request.course_dir = target->course_dir;
    request.file = target->file;
    request.program = "course-controller";
    return request;
  }
  // No course was named, so the first word is the session file and the second, if there is one,
  // the program.
  if (positional.empty() || positional.size() > 2) usage_error("give SESSION and maybe PROGRAM");
  request.file = absolute_path(positional[0]).string();
  if (positional.size() == 2) {
    request.program = positional[1];
    // An empty `program` tells play to take the session's next_program. A PROGRAM given as an
    // empty word is therefore refused here, or it would quietly start something else.
    if (request.program.empty()) usage_error("PROGRAM is empty");
  }
  return request;
}

// The name serves twice: parse_play must accept it as the value of --display, and play appends it
// to "course-" to find the executable, as in course-terminal. Changing a name here means changing
// both.
const char* display_name(Display display) {
  switch (display) {
    case Display::terminal:
      return "terminal";
    case Display::window:
      return "window";
    case Display::stream:
      return "stream";
  }
  // Reached only by a value that is none of the enumerators; it gives the function a result on
  // every path.
  return "terminal";
}

// Turns the request back into words that parse_play reads to the same settings in the other
// process, options first and names last. For SESSION visit-counter --scale 3 in a window this
// gives --display window, the three drawing options and --tunes with their values, --scale 3,
// --programs and its folder, then --, the absolute session path and visit-counter.
std::vector<std::string> play_args(const PlayRequest& request) {
  std::vector<std::string> args;
  // For a course the session file itself is not passed on. The front end works it out again from
  // the folder, so it needs the same --session or --learner to arrive at the same file.
  if (request.course_dir) {
    if (request.course.session) args.insert(args.end(), {"--session", *request.course.session});
    if (request.course.learner) args.insert(args.end(), {"--learner", *request.course.learner});
  }
  // play has settled the display before it calls this, so the front end is told which one and does
  // not choose again. A request straight from parse_play may have none, and then the option is
  // left out.
  if (request.display) args.insert(args.end(), {"--display", display_name(*request.display)});
  args.insert(args.end(),
              {"--tunes", request.tunes, "--pixels", request.pixels, "--symbols", request.symbols,
               "--forty", request.forty, "--scale", std::to_string(request.scale)});
  if (!request.capture.empty()) args.insert(args.end(), {"--capture", request.capture});
  args.insert(args.end(), {"--programs", request.programs});
  // The words after "--", so that a name that starts with "-" stays a name.
  args.push_back("--");
  if (request.course_dir) {
    // The folder is enough: parse_play sets course-controller as the program whenever it finds a
    // course.
    args.push_back(*request.course_dir);
  } else {
    args.push_back(request.file);
    // An empty name is left out instead of passed as an empty word, which parse_play would refuse.
    if (!request.program.empty()) args.push_back(request.program);
  }
  return args;
}

}  // namespace tools

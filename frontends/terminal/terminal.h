// The terminal front end: shows the live session in a terminal through curses
// and puts the keys typed there into the session's keyboard buffer. The
// terminal is restored whenever it returns or throws.
#pragma once

#include <optional>

#include "frontends/host/run.h"
#include "frontends/terminal/detect.h"
#include "frontends/terminal/picture.h"

namespace frontends::terminal {

enum class Tunes { bell, silent };

struct Options {
  std::optional<Symbols> symbols;  // none: sextants where the terminal draws them
  // none: the image protocol the terminal speaks, if any (from its
  // description, else from its answer to a device attributes request)
  std::optional<Pixels> pixels;
  std::optional<Forty> forty;  // none: full-width forms where the terminal has them
  Tunes tunes = Tunes::bell;
};

// Throws std::runtime_error with the reason when standard input and output
// are not a terminal the front end can draw on (none, TERM=dumb, or one
// without cursor placement); a caller can ask before it starts anything.
void check_terminal();

// Runs until the programs' run ends or a stop signal arrives (see
// catch_stop_signals). Throws std::runtime_error when standard input and
// output are not a usable terminal.
Ending play(Run& run, const Options& options);

}  // namespace frontends::terminal

// The window front end: shows the live session in a window, pixel exact, and
// puts the keys typed there into the session's keyboard buffer; beeps and
// tunes are played as square waves.
#pragma once

#include <string>

#include "frontends/host/run.h"

namespace frontends::window {

struct Options {
  int scale = 2;        // the window's first size: 640x400 times this
  std::string capture;  // "" or a file that gets what the window shows (PPM) after each redraw
  std::string title = "course";
};

// Runs until the programs' run ends, the window is closed or a stop signal
// arrives. Throws std::runtime_error when no window can be opened.
Ending play(Run& run, const Options& options);

}  // namespace frontends::window

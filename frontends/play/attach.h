// The front end's executable of `course play` (course-terminal, course-window):
// `course` has checked the command line and the display and starts it with
// the same command line. It runs the session's programs in a child process
// with a live area and shows them in this process, then reports how the run
// ended, as `course play` does.
#pragma once

#include <functional>

#include "frontends/host/run.h"
#include "tools/play_request.h"

namespace frontends {

// The play request is the `course play` command line, read by tools/.
using tools::Display;
using tools::PlayRequest;

using Show = std::function<Ending(Run& run, const PlayRequest& request)>;

// The whole of a front end's main: reads the command line, plays, and returns
// the exit status of `course play`.
int play_main(int argc, char** argv, const Show& show);

}  // namespace frontends

// Starting programs in a session. A program name with a path separator, or a
// program the session's program directory does not hold, is a fault with a
// clear message; nothing is run through a shell.
//
// The programs of one run find their session and the run's settings in the
// environment, which survives every exec:
//   COURSE_SESSION    the session file (absolute path)
//   COURSE_TRACE      where to append the trace (JSON lines), if set
//   COURSE_STOP_AT    stop, session saved, where a program would start this name
//   COURSE_MAX_STARTS stop, session saved, before this many plus one starts
//   COURSE_STARTS     program starts so far in this run
//   COURSE_LIVE       the shared mapping of an attached front end, if any
//   COURSE_SNAPSHOTS  a folder that keeps the session as it stands at every
//                     scripted wait that shows a new screen, if set
//   COURSE_PROGRAMS   the folder programs are started from, if set (else the
//                     folder the session names)
//   COURSE_RUNNER     the process that runs the chain (`course run` or `course
//                     play`): every program dies with it, and one that finds
//                     it gone at its start stops at once, saving nothing
//
// Exit status of a program process: 0 stopped at COURSE_STOP_AT or ended,
// 3 the keys ran out while a program waits for one, 4 a fault, 5 stopped at
// COURSE_MAX_STARTS, 1 anything else.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/session.h"

namespace platform {

inline constexpr int exit_stopped = 0;
inline constexpr int exit_other = 1;
inline constexpr int exit_keys_ran_out = 3;
inline constexpr int exit_fault = 4;
inline constexpr int exit_max_starts = 5;

struct RunOptions {
  std::string trace;    // "" for none
  std::string stop_at;  // default: the empty name
  long max_starts = 10000;
  std::string live;  // "" for a headless run
  // The folder programs are started from; "" for the folder the session
  // names. `course run` and `course play` always name their own.
  std::string programs;
  pid_t runner = 0;  // the process the chain ends with (0: none)
  // A folder for the session at every scripted wait that shows a new screen
  // (course storyboard): NNNNNNNN.session, numbered from 1 in the order of
  // the run; "" for none.
  std::string snapshots;
};

// What is wrong with starting the program `name` from the folder `programs`
// (a path, an empty name, no such executable there), as the fault of the
// start says it; "" when it can be started.
std::string program_problem(std::string_view programs, std::string_view name);

// Puts the run's settings into the environment and starts `program` in the
// session as the controller would (the first start of the run); never returns.
// Errors before the exec (no such program) are recorded in the session as a
// fault and end the process with exit_fault.
[[noreturn]] void launch(const std::filesystem::path& session, std::string_view program,
                         const RunOptions& options);
// The same with the session as the caller has changed it and not yet saved
// (loaded from `session`, which must not change meanwhile): the first start
// saves it, so the run writes the session once before its first program.
[[noreturn]] void launch(const std::filesystem::path& session, Session&& prepared,
                         std::string_view program, const RunOptions& options);

}  // namespace platform

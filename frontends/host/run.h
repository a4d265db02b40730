// What a front end shows and feeds: the live area of a session whose programs
// run in another process, and whether that run goes on. The front end draws the
// machine when its change counter moves, puts the keys a person types into its
// keyboard buffer and plays its sounds; the programs never see it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/live.h"

namespace frontends {

class Run {
 public:
  virtual ~Run() = default;
  virtual platform::LiveArea& area() = 0;
  // False once the programs' run has ended (a hand-over to the empty name, an
  // end, a fault or a crash); the caller then reports how it ended.
  virtual bool running() = 0;
  // A descriptor that becomes readable when the run ends (a pidfd of the
  // programs' process), for a front end to wait on; -1 when there is none.
  virtual int end_fd() { return -1; }
};

// Why a front end returned.
enum class Ending {
  run_ended,    // the programs' run ended on its own
  closed,       // the person closed the window
  interrupted,  // a stop signal arrived (see stop_signal)
};

// SIGINT, SIGTERM, SIGHUP and SIGQUIT only note the signal from now on, so that
// the front end can restore the terminal and the caller can end the run.
void catch_stop_signals();
// The stop signal caught so far, or 0.
int stop_signal();
// A descriptor that becomes readable when a stop signal is caught (-1 before
// catch_stop_signals), so that a wait for input ends with no race.
int stop_signal_fd();

// The change counter of the live machine, read as one value while a program
// writes it.
inline std::uint64_t change_counter(platform::LiveArea& area) {
  return std::atomic_ref<std::uint64_t>(area.machine.change_counter)
      .load(std::memory_order_acquire);
}

// A copy of the live machine to draw from, with the counter it had before the
// copy: a change while copying moves the counter on, and the next look redraws.
struct Snapshot {
  std::uint64_t counter = 0;
  platform::Machine machine{};
};
void take_snapshot(platform::LiveArea& area, Snapshot& snapshot);

}  // namespace frontends

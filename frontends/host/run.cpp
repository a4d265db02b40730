#include "frontends/host/run.h"

#include <csignal>
#include <cstring>

namespace frontends {

namespace {

// The one piece of process state of a front end: a signal handler can do no
// more than note the signal.
volatile std::sig_atomic_t caught_signal = 0;

extern "C" void note_signal(int signal) {
  caught_signal = signal;
}

}  // namespace

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for input returns at once
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
}

int stop_signal() {
  return caught_signal;
}

void take_snapshot(platform::LiveArea& area, Snapshot& snapshot) {
  snapshot.counter = change_counter(area);
  std::memcpy(static_cast<void*>(&snapshot.machine), &area.machine, sizeof(platform::Machine));
}

}  // namespace frontends

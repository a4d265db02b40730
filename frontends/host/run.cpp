#include "frontends/host/run.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

namespace frontends {

namespace {

// The one piece of process state of a front end: a signal handler can do no
// more than note the signal.
volatile std::sig_atomic_t caught_signal = 0;
int signal_event = -1;  // made once, before the handler is set

extern "C" void note_signal(int signal) {
  caught_signal = signal;
  if (signal_event >= 0) {
    const int saved = errno;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(signal_event, &one, sizeof one);
    errno = saved;
  }
}

}  // namespace

void catch_stop_signals() {
  if (signal_event < 0) signal_event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for input returns at once
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
}

int stop_signal() {
  return caught_signal;
}

int stop_signal_fd() {
  return signal_event;
}

void take_snapshot(platform::LiveArea& area, Snapshot& snapshot) {
  snapshot.counter = change_counter(area);
  std::memcpy(static_cast<void*>(&snapshot.machine), &area.machine, sizeof(platform::Machine));
}

}  // namespace frontends

// Waiting for the programs without a timer: a thread that sleeps on the live
// area's news word (moved on by a program when it has a changed screen or a
// sound to show) and makes a file descriptor readable when it moves, so that a
// front end can wait on the programs and on its own input in one poll. While
// nothing happens, nothing in the front end wakes.
#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/live.h"

namespace frontends {

class NewsWatcher {
 public:
  // `also`, when given, is called from the watching thread after each piece of
  // news (a window front end can post an event to its own queue there).
  explicit NewsWatcher(platform::LiveArea& area, std::function<void()> also = {});
  ~NewsWatcher();
  NewsWatcher(const NewsWatcher&) = delete;
  NewsWatcher& operator=(const NewsWatcher&) = delete;

  // Readable once the news word moved on since the last clear().
  int fd() const { return event_; }
  // Takes the readiness away; what arrives after it makes fd() readable again.
  void clear();

 private:
  void watch(std::uint32_t seen);

  platform::LiveArea& area_;
  std::function<void()> also_;
  int event_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// What woke a wait_for_input.
struct Woken {
  bool input = false;  // the input descriptor is readable
  bool news = false;   // the programs have news
  bool ended = false;  // the run's end descriptor is readable
  bool stop = false;   // a stop signal was caught
};

// Blocks until `input` (or -1 for none) is readable, the programs have news,
// `run_end` is readable or a stop signal arrives; with no timeout. A run
// without an end descriptor (-1) is looked at every 100 ms instead.
Woken wait_for_input(int input, const NewsWatcher& news, int run_end);

}  // namespace frontends

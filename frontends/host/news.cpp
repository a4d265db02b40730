#include "frontends/host/news.h"

#include <linux/futex.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "frontends/host/run.h"

namespace frontends {

namespace {

std::uint32_t* word(std::atomic<std::uint32_t>& a) {
  return reinterpret_cast<std::uint32_t*>(&a);
}

void wake_all(std::atomic<std::uint32_t>& a) {
  syscall(SYS_futex, word(a), FUTEX_WAKE, 1 << 30, nullptr, nullptr, 0);
}

void signal(int event) {
  const std::uint64_t one = 1;
  while (write(event, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace

NewsWatcher::NewsWatcher(platform::LiveArea& area, std::function<void()> also)
    : area_(area), also_(std::move(also)) {
  event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (event_ < 0)
    throw std::runtime_error(std::string("cannot make an event descriptor: ") +
                             std::strerror(errno));
  // The word as it stands now: news from here on is news, also when it comes
  // before the thread runs.
  const std::uint32_t seen = area_.news.load(std::memory_order_acquire);
  thread_ = std::thread([this, seen] { watch(seen); });
}

NewsWatcher::~NewsWatcher() {
  // The word is moved on as well as woken, so that a thread between its look
  // at `stopping_` and its wait does not sleep on.
  stopping_.store(true);
  area_.news.fetch_add(1, std::memory_order_release);
  wake_all(area_.news);
  thread_.join();
  close(event_);
}

void NewsWatcher::watch(std::uint32_t seen) {
  for (;;) {
    // The shared (not process-private) futex: the programs wake it from
    // their processes.
    syscall(SYS_futex, word(area_.news), FUTEX_WAIT, seen, nullptr, nullptr, 0);
    if (stopping_.load()) return;
    const std::uint32_t now = area_.news.load(std::memory_order_acquire);
    if (now == seen) continue;  // woken by chance or by a signal
    seen = now;
    signal(event_);
    if (also_) also_();
  }
}

void NewsWatcher::clear() {
  std::uint64_t count = 0;
  while (read(event_, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

Woken wait_for_input(int input, const NewsWatcher& news, int run_end) {
  std::array<pollfd, 4> fds{{{input, POLLIN, 0},
                             {news.fd(), POLLIN, 0},
                             {run_end, POLLIN, 0},
                             {stop_signal_fd(), POLLIN, 0}}};
  Woken woken;
  if (stop_signal() != 0) {
    woken.stop = true;
    return woken;
  }
  // A descriptor of -1 is left out by poll. A run without an end descriptor
  // is looked at again now and then.
  const int ready = poll(fds.data(), fds.size(), run_end < 0 ? 100 : -1);
  if (ready < 0) {
    woken.stop = stop_signal() != 0;
    return woken;  // interrupted (a resize, a stop signal): the caller looks again
  }
  constexpr short readable = POLLIN | POLLHUP | POLLERR;
  woken.input = (fds[0].revents & readable) != 0;
  woken.news = (fds[1].revents & readable) != 0;
  woken.ended = (fds[2].revents & readable) != 0;
  woken.stop = (fds[3].revents & readable) != 0 || stop_signal() != 0;
  return woken;
}

}  // namespace frontends

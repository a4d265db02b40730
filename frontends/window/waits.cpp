#include "frontends/window/waits.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace frontends::window {

namespace {

// A run without an end descriptor is looked at this often.
constexpr int look_again_ms = 100;

int event_descriptor() {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0)
    throw std::runtime_error(std::string("cannot make an event descriptor: ") +
                             std::strerror(errno));
  return fd;
}

void signal(int fd) {
  const std::uint64_t one = 1;
  while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void drain(int fd) {
  std::uint64_t count = 0;
  while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

std::string_view video_driver() {
  const char* name = SDL_GetCurrentVideoDriver();
  return name != nullptr ? name : "";
}

// The descriptor of the window's X11 connection, or -1 on another driver.
int display_descriptor(SDL_Window* window) {
  if (video_driver() != "x11") return -1;
  SDL_SysWMinfo info{};
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr)
    return -1;
  return ConnectionNumber(info.info.x11.display);
}

// Sleeps in SDL's own wait: a driver whose events come on a connection this
// wait does not know.
bool sleeps_in_sdl(int display) {
  const std::string_view driver = video_driver();
  return display < 0 && driver != "offscreen" && driver != "dummy";
}

constexpr short readable = POLLIN | POLLHUP | POLLERR;

}  // namespace

Waits::Waits(Run& run, SDL_Window* window)
    : run_(run), news_(run.area()), display_(display_descriptor(window)) {
  in_sdl_ = sleeps_in_sdl(display_);
  if (in_sdl_) {
    news_event_ = SDL_RegisterEvents(1);
    if (news_event_ == static_cast<Uint32>(-1))
      throw std::runtime_error(std::string("cannot wait for the programs: ") + SDL_GetError());
    quit_ = event_descriptor();
    feeder_ = std::thread([this] { feed(); });
  } else {
    pushed_ = event_descriptor();
    SDL_AddEventWatch(note_push, this);
  }
}

Waits::~Waits() {
  if (feeder_.joinable()) {
    signal(quit_);
    feeder_.join();
  }
  if (pushed_ >= 0) SDL_DelEventWatch(note_push, this);
  if (quit_ >= 0) close(quit_);
  if (pushed_ >= 0) close(pushed_);
}

void Waits::clear() {
  if (in_sdl_)
    news_pending_.store(false, std::memory_order_seq_cst);
  else
    news_.clear();
}

bool Waits::wait(SDL_Event& event, int timeout_ms) {
  if (!in_sdl_) return wait_in_poll(event, timeout_ms);
  if (timeout_ms < 0) return SDL_WaitEvent(&event) == 1;
  return SDL_WaitEventTimeout(&event, timeout_ms) == 1;
}

// One event for any number of pieces of news until the window looks again.
void Waits::push_news() {
  if (news_pending_.exchange(true)) return;
  SDL_Event event{};
  event.type = news_event_;
  SDL_PushEvent(&event);
}

// The feeding thread: news, the run's end and a stop signal become an SDL
// event each. The end and the signal stay readable once they came, so each is
// told once.
void Waits::feed() {
  std::array<pollfd, 4> fds{{{news_.fd(), POLLIN, 0},
                             {run_.end_fd(), POLLIN, 0},
                             {stop_signal_fd(), POLLIN, 0},
                             {quit_, POLLIN, 0}}};
  const bool no_end = fds[1].fd < 0;
  for (;;) {
    const int ready = poll(fds.data(), fds.size(), no_end ? look_again_ms : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((fds[3].revents & readable) != 0) return;
    // The news is taken before the event goes, so that news after this
    // makes the descriptor readable again and is told again.
    if ((fds[0].revents & readable) != 0) news_.clear();
    for (std::size_t i = 1; i < 3; ++i)
      if ((fds[i].revents & readable) != 0) fds[i].fd = -1;
    push_news();
  }
}

int Waits::note_push(void* self, SDL_Event* event) {
  // SDL adds a mark of the end of each look at its queue: no news to wake for.
  if (event->type == SDL_POLLSENTINEL) return 0;
  signal(static_cast<Waits*>(self)->pushed_);
  return 0;
}

bool Waits::take(SDL_Event& event) {
  // What was announced so far is looked for now: an announcement left over
  // is one of an event that came after this look. Looking reads every event
  // the display sent so far, those a drawing's round trip read ahead of its
  // reply too: none is left waiting behind the poll.
  if (!in_sdl_) drain(pushed_);
  return SDL_PollEvent(&event) == 1;
}

bool Waits::wait_in_poll(SDL_Event& event, int timeout_ms) {
  if (take(event)) return true;
  if (run_.end_fd() < 0 && (timeout_ms < 0 || timeout_ms > look_again_ms))
    timeout_ms = look_again_ms;
  std::array<pollfd, 5> fds{{{news_.fd(), POLLIN, 0},
                             {run_.end_fd(), POLLIN, 0},
                             {stop_signal_fd(), POLLIN, 0},
                             {pushed_, POLLIN, 0},
                             {display_, POLLIN, 0}}};
  if (poll(fds.data(), fds.size(), timeout_ms) <= 0) return false;
  if ((fds[4].revents & readable) != 0 && take(event)) return true;
  if ((fds[3].revents & readable) == 0) return false;
  // SDL tells its watchers of an event just before the event enters its
  // queue: one announced but not there yet is looked for a little longer.
  for (int tries = 0; tries < 20; ++tries) {
    if (take(event)) return true;
    SDL_Delay(1);
  }
  return false;
}

}  // namespace frontends::window

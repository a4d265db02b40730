// How the window sleeps: until a window event, news from the programs, the
// run's end, a stop signal or the next change of the cursor's blink, and not a
// moment before. Nothing wakes it while a program waits and no cursor blinks.
//
// On X11 the window sleeps in one poll on the display's connection, the
// programs' news, the run's end, a stop signal and a descriptor that events
// pushed into SDL's queue make readable: news wakes the window itself, with no
// thread between and no message sent through the display to wake it. A driver
// that has no events of its own to wait for (offscreen, dummy) would have SDL
// look at its queue every millisecond: it sleeps in the same poll without a
// display. Another driver that waits for its own events (Wayland) sleeps in
// SDL's wait; a thread turns the news, the run's end and stop signals into SDL
// events.
#pragma once

#include <SDL.h>

#include <atomic>
#include <thread>

#include "frontends/host/news.h"
#include "frontends/host/run.h"

namespace frontends::window {

class Waits {
 public:
  // SDL's video must be up and `window` open (the choice of wait depends on
  // its driver).
  Waits(Run& run, SDL_Window* window);
  ~Waits();
  Waits(const Waits&) = delete;
  Waits& operator=(const Waits&) = delete;

  // Takes the readiness of the news so far: call it before looking at the
  // machine, so that news from then on ends the next wait.
  void clear();
  // Sleeps until something happens or `timeout_ms` passes (-1: no timeout).
  // True with `event` filled when an SDL event is there to handle.
  bool wait(SDL_Event& event, int timeout_ms);
  // The next event already there, without waiting.
  bool take(SDL_Event& event);

  // True when the window sleeps in SDL's wait (and the thread feeds it).
  bool in_sdl() const { return in_sdl_; }

 private:
  void feed();
  void push_news();
  bool wait_in_poll(SDL_Event& event, int timeout_ms);
  static int note_push(void* self, SDL_Event* event);

  Run& run_;
  NewsWatcher news_;
  bool in_sdl_ = false;
  int display_ = -1;  // the display's connection, polled with the rest (X11)
  Uint32 news_event_ = 0;
  std::atomic<bool> news_pending_{false};
  int quit_ = -1;    // the feeding thread ends when this is readable
  int pushed_ = -1;  // readable once an event was added to SDL's queue (poll wait)
  std::thread feeder_;
};

}  // namespace frontends::window

// How many sign-ins the server holds at a time (each from its request read
// to its answer written) against how many its hashing takes at once (its
// threads and its queue). While more come in than that, a sign-in turned
// away without its password checked is answered only a while after it came
// (serve.cpp), on a timer that takes no thread: a client that asks again
// the moment it is answered then gets one refusal a second on each of its
// connections, and its requests wait on timers of their own instead of
// filling the queues that every other request goes through.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <utility>

namespace server {

// How long after it came a sign-in turned away in a crowd is answered: the
// Retry-After of the refusal of a full hashing queue, and up to half as long
// again, spread by chance, so that clients turned away together do not all
// come back together.
inline constexpr std::chrono::milliseconds crowded_refusal_pause{1000};
inline constexpr std::chrono::milliseconds crowded_refusal_spread{500};

class SignInLoad {
 public:
  explicit SignInLoad(std::size_t hashing_places) : places_(hashing_places) {}
  SignInLoad(const SignInLoad&) = delete;
  SignInLoad& operator=(const SignInLoad&) = delete;

  // One sign-in in the server for as long as it lives.
  class Held {
   public:
    explicit Held(SignInLoad& load) : load_(&load) { load_->count_.fetch_add(1); }
    ~Held() {
      if (load_) load_->count_.fetch_sub(1);
    }
    Held(Held&& other) noexcept : load_(std::exchange(other.load_, nullptr)) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&&) = delete;

   private:
    SignInLoad* load_;
  };

  Held hold() { return Held(*this); }
  // More sign-ins in the server than its hashing takes at once.
  bool crowded() const { return count_.load() > places_; }

 private:
  std::size_t places_;
  std::atomic<std::size_t> count_{0};
};

}  // namespace server

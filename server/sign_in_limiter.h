// How many sign-ins the server checks: a bucket of tries for each client
// address and one for the whole server, taken before a password is hashed
// and given back when the sign-in is good (or was not checked), so that
// only failed tries use them up. With the backoff of each name and address
// (accounts.h) this bounds password guessing from one address, spraying one
// guess over many names, and the hashing work of the whole server.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace server {

struct SignInLimits {
  double address_burst = 10;            // failed tries an address has at once
  double address_per_second = 1.0 / 6;  // and gets back: one every six seconds
  double server_burst = 200;            // failed tries of every address together
  double server_per_second = 5;
};

class SignInLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  explicit SignInLimiter(SignInLimits limits = {}) : limits_(limits) {}

  // Takes a try for the address: zero, or how long it must wait for one.
  std::chrono::seconds take(std::string_view address, Clock::time_point now = Clock::now());
  // Gives back the try taken for a good sign-in.
  void give_back(std::string_view address);

 private:
  struct Bucket {
    double tries = 0;
    Clock::time_point at{};
  };
  void fill(Bucket& bucket, double burst, double per_second, Clock::time_point now) const;
  void forget_full(Clock::time_point now);

  SignInLimits limits_;
  std::mutex lock_;
  std::map<std::string, Bucket, std::less<>> addresses_;
  Bucket server_{limits_.server_burst, Clock::now()};
};

}  // namespace server

/*
 * Keeps token buckets that refill without a timer: fill credits the time since a bucket was last
 * brought up to date, whenever take or forget_full visits it. A try is charged to the address and
 * to the server together or to neither. One mutex guards all buckets, so fill and forget_full run
 * with it held.
 */
#include "server/sign_in_limiter.h"

#include <algorithm>
#include <cmath>

namespace server {

namespace {

// Addresses kept before the full buckets are forgotten.
constexpr std::size_t addresses_kept = 10000;

// At least 1, since zero means granted: 0.25 tries at 1/6 per second is 4.5 s, rounded up to 5.
std::chrono::seconds wait_for_one(double tries, double per_second) {
  return std::chrono::seconds(
      std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil((1 - tries) / per_second))));
}

}  // namespace

void SignInLimiter::fill(Bucket& bucket, double burst, double per_second,
                         Clock::time_point now) const {
  const double seconds = std::chrono::duration<double>(now - bucket.at).count();
  if (seconds > 0) bucket.tries = std::min(burst, bucket.tries + seconds * per_second);
  // Never moves back, or an older `now` would let the same seconds be credited twice.
  bucket.at = std::max(bucket.at, now);
}

void SignInLimiter::forget_full(Clock::time_point now) {
  for (auto it = addresses_.begin(); it != addresses_.end();) {
    fill(it->second, limits_.address_burst, limits_.address_per_second, now);
    // A full bucket equals a new one, so dropping it loses nothing; others stay, even beyond
    // addresses_kept.
    it = it->second.tries >= limits_.address_burst ? addresses_.erase(it) : std::next(it);
  }
}

std::chrono::seconds SignInLimiter::take(std::string_view address, Clock::time_point now) {
  const std::lock_guard hold(lock_);
  auto it = addresses_.find(address);
  if (it == addresses_.end()) {
    if (addresses_.size() >= addresses_kept) forget_full(now);
    it = addresses_.emplace(std::string(address), Bucket{limits_.address_burst, now}).first;
  }
  Bucket& mine = it->second;
  fill(mine, limits_.address_burst, limits_.address_per_second, now);
  fill(server_, limits_.server_burst, limits_.server_per_second, now);
  if (mine.tries < 1) return wait_for_one(mine.tries, limits_.address_per_second);
  if (server_.tries < 1) return wait_for_one(server_.tries, limits_.server_per_second);
  mine.tries -= 1;
  server_.tries -= 1;
  return std::chrono::seconds(0);
}

void SignInLimiter::give_back(std::string_view address) {
  const std::lock_guard hold(lock_);
  if (auto it = addresses_.find(address); it != addresses_.end())
    it->second.tries = std::min(limits_.address_burst, it->second.tries + 1);
  server_.tries = std::min(limits_.server_burst, server_.tries + 1);
}

}  // namespace server

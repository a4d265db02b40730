/*
 * Plays the demo course from a list of key feeds over one WebSocket at a time. run() loops over
 * messages: a new wait lets the next feed go out, a screen message ends its timing, a program
 * start moves the place to return to, and a lost or refused connection goes through reopen(). The
 * counters carry over between calls, so run() can be called again with a higher `stop_at`.
 */
#include "server/test_learner.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace server::testing {

namespace {

// Reads the little-endian count in bytes 1 to 4, after the kind byte: 02 01 00 00 gives 2 + 256 =
// 258. at() throws on a shorter message, so run() checks the size first.
std::uint32_t wait_count(const std::string& message) {
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < 4; ++i)
    count |= static_cast<std::uint32_t>(static_cast<unsigned char>(message.at(1 + i))) << (8 * i);
  return count;
}

}  // namespace

std::vector<platform::KeyFeed> demo_feeds(const std::filesystem::path& demo) {
  std::ifstream in(demo / "demo.keys");
  std::string notation;
  std::string line;
  while (std::getline(in, line))
    if (!line.starts_with('#')) notation += line;
  return platform::parse_keys(notation);
}

DemoLearner::DemoLearner(unsigned short port, std::string cookie,
                         const std::vector<platform::KeyFeed>& feeds)
    : port_(port), cookie_(std::move(cookie)), feeds_(feeds) {
  page_ = std::make_unique<client::PlaySocket>(port_, "demo", cookie_);
  if (page_->status() != 101)
    problem_ = "the page did not open: " + std::to_string(page_->status());
}

DemoLearner::~DemoLearner() = default;

bool DemoLearner::reopen() {
  const auto lost = std::chrono::steady_clock::now();
  // As the page does: again and again, a little later each time.
  auto pause = std::chrono::milliseconds(100);
  for (int attempt = 0; attempt < 40; ++attempt) {
    page_.reset();
    std::this_thread::sleep_for(pause);
    // The pauses go 100, 200, 400, 800 and then 1000 ms for the remaining attempts.
    pause = std::min(pause * 2, std::chrono::milliseconds(1000));
    page_ = std::make_unique<client::PlaySocket>(port_, "demo", cookie_);
    if (page_->status() != 101) continue;
    // Back at the last program start: the keys since then are typed again.
    const auto first = page_->read_kind('F', std::chrono::seconds(10));
    if (!first) continue;
    ++reopened_;
    back_after_ = std::chrono::steady_clock::now() - lost;
    // With 12 feeds typed and the last program start at 9, feeds 9, 10 and 11 go out again.
    typed_ = place_;
    seen_ = 0;
    waiting_ = false;
    return true;
  }
  problem_ = "the page could not be opened again";
  return false;
}

bool DemoLearner::run(std::size_t stop_at) {
  if (!problem_.empty()) return false;
  std::optional<std::chrono::steady_clock::time_point> sent;
  for (;;) {
    // A `stop_at` beyond the script sends nothing after the last feed and reads on until the
    // course ends.
    if (waiting_ && typed_ < stop_at && typed_ < feeds_.size()) {
      for (const platform::Key& key : feeds_[typed_]) page_->send_key(key);
      ++typed_;
      waiting_ = false;
      sent = std::chrono::steady_clock::now();
    }
    if (waiting_ && typed_ >= stop_at) return true;
    const auto message = page_->read(std::chrono::seconds(20));
    if (!message) {
      if (!page_->closed()) {
        problem_ = "no answer for 20 s after " + std::to_string(typed_) + " feeds";
        return false;
      }
      if (!reopen()) return false;
      sent.reset();
      continue;
    }
    const char kind = message->front();
    if (kind == 'F' && sent) {
      latencies_.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - *sent)
              .count());
      // typed_ already counts the feed being answered, so its index is one less. Clearing `sent`
      // keeps later screens of the same feed out of the figures.
      latency_feeds_.push_back(typed_ - 1);
      sent.reset();
    } else if (kind == 'P') {
      // A key that started another program is answered by that program's
      // start, not by the server: no figure of the key to its screen.
      place_ = typed_;
      sent.reset();
    } else if (kind == 'W' && message->size() == 5 && wait_count(*message) != seen_) {
      // A wait with the count seen last is a repeat and must not release another feed.
      seen_ = wait_count(*message);
      waiting_ = true;
    } else if (kind == 'E') {
      if (message->size() > 1 && message->at(1) == '\0') {
        finished_ = true;
        return true;
      }
      // Refused for now (the course is still another server's): again later.
      if (!reopen()) return false;
      sent.reset();
    }
  }
}

}  // namespace server::testing

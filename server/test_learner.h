// A learner who takes the demo course over the WebSocket as a person would:
// each key of the demo's key script typed once the course waits for it.
// When the connection goes (the server died) the learner opens the page
// again, as the page does by itself, and goes on from the course's last
// program start, where it was last saved: the keys typed since are typed
// again.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "server/test_client.h"

namespace server::testing {

// The feeds of the demo course's key file.
std::vector<platform::KeyFeed> demo_feeds(const std::filesystem::path& demo);

class DemoLearner {
 public:
  DemoLearner(unsigned short port, std::string cookie, const std::vector<platform::KeyFeed>& feeds);
  ~DemoLearner();
  DemoLearner(const DemoLearner&) = delete;
  DemoLearner& operator=(const DemoLearner&) = delete;

  // Types until `stop_at` feeds are typed and the course waits for the next
  // (or to the course's end); false when the course stopped answering.
  bool run(std::size_t stop_at);
  bool finished() const { return finished_; }
  int reopened() const { return reopened_; }
  std::size_t typed() const { return typed_; }
  const std::string& problem() const { return problem_; }
  // Milliseconds from a key sent to the next screen message, each key, and
  // the feed (its index in the key script) each of them answered.
  const std::vector<double>& key_to_screen() const { return latencies_; }
  const std::vector<std::size_t>& key_feeds() const { return latency_feeds_; }
  // When the page was last reopened after a loss, and when the course was
  // back at its place there (its first screen).
  std::chrono::steady_clock::duration back_after() const { return back_after_; }

 private:
  bool reopen();

  unsigned short port_;
  std::string cookie_;
  const std::vector<platform::KeyFeed>& feeds_;
  std::unique_ptr<client::PlaySocket> page_;
  std::uint32_t seen_ = 0;
  bool waiting_ = false;   // a wait came that no key answered yet
  std::size_t typed_ = 0;  // feeds typed
  std::size_t place_ = 0;  // feeds typed at the last program start
  bool finished_ = false;
  int reopened_ = 0;
  std::string problem_;
  std::vector<double> latencies_;
  std::vector<std::size_t> latency_feeds_;
  std::chrono::steady_clock::duration back_after_{};
};

}  // namespace server::testing

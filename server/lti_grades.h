// Scores back to the learning platform that launched a course: when the
// learner's course ends, its score goes into the outbox (in the transaction
// that records the end), and the outbox's "score" sender posts it to the
// launch's line item with an access token the tool gets with its own signed
// client assertion.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "server/app.h"
#include "server/outbox.h"

namespace server {

inline constexpr std::string_view score_kind = "score";

// The score of the finished course by its script's `score`: points and the
// most there are (0 and 0 for a course without one).
struct Score {
  long long given = 0;
  long long maximum = 0;
};
Score score_of(const Course& course, const std::string& results_json);

// Adds the finished course's score to the outbox when a platform's launch
// asked for it (on the caller's connection, inside its transaction); true
// when it did.
bool enqueue_score(Database& db, std::int64_t learner_id, const Course& course,
                   const Progress& progress, std::int64_t now_ms);

// Sends a score: an access token for the platform (kept until it expires),
// then the score itself.
class ScoreSender {
 public:
  explicit ScoreSender(App& app) : app_(app) {}
  Delivery operator()(const OutboxMessage& message);

 private:
  struct Token {
    std::string value;
    std::chrono::steady_clock::time_point expires;
  };
  // The platform's token, or "" with `problem` said.
  std::string access_token(const LtiPlatform& platform, std::string& problem);

  App& app_;
  std::mutex lock_;
  std::map<std::string, Token> tokens_;  // by token_url and client_id
};

}  // namespace server

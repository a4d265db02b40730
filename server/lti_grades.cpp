/*
 * Works out the points of a finished course and brings them to the platform in two halves that
 * meet in an outbox message. enqueue_score writes the message with the issuer, the client id and
 * the ready score. ScoreSender later parses that body, finds the platform in the configuration
 * again, gets an access token and posts the score to the message's destination. Tokens are kept
 * between sends under lock_, which is not held while a request runs.
 */
#include "server/lti_grades.h"

#include <sodium.h>

#include <ctime>

#include "server/log.h"
#include "server/web_client.h"

namespace server {

namespace {

constexpr std::string_view score_scope = "https://purl.imsglobal.org/spec/lti-ags/scope/score";
constexpr std::string_view score_type = "application/vnd.ims.lis.v1.score+json";

// UTC with milliseconds, as the grade service takes a timestamp.
std::string iso_time(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &utc);
  std::array<char, 48> full{};
  // The rest below a second is padded to three digits: 1005 ms gives second 1 and ".005Z".
  std::snprintf(full.data(), full.size(), "%s.%03dZ", text.data(), static_cast<int>(ms % 1000));
  return full.data();
}

// The scores URL of a line item: its path with /scores, its query kept.
std::string scores_url(const std::string& lineitem) {
  // The query is cut off first, so that /scores lands on the path: "/items/1/?a=b" becomes
  // "/items/1/scores?a=b". Without a query, find gives npos and substr takes the whole string.
  const auto query = lineitem.find('?');
  std::string path = lineitem.substr(0, query);
  while (path.ends_with('/')) path.pop_back();
  return path + "/scores" + (query == std::string::npos ? "" : lineitem.substr(query));
}

std::string random_id() {
  std::array<unsigned char, 16> random{};
  randombytes_buf(random.data(), random.size());
  return jose::base64url_encode(
      std::string_view(reinterpret_cast<const char*>(random.data()), random.size()));
}

// A 401 counts as passing because the sender drops its kept token on one, so the next try asks for
// a new one. A 404, say, is final.
bool passing_try(long status) {
  // Not reached, busy, or a token that ran out: the same score may go later.
  return status == 0 || status == 401 || status == 408 || status == 429 || status >= 500;
}

}  // namespace

Score score_of(const Course& course, const std::string& results_json) {
  Score score;
  if (!course.scoring) return score;
  // Without exceptions, text that is not JSON parses to a discarded value. That is no object, so
  // each name is skipped and the score is 0 out of the full maximum.
  const auto results = nlohmann::json::parse(results_json, nullptr, false);
  score.maximum = static_cast<long long>(course.scoring->results.size());
  for (const std::string& name : course.scoring->results) {
    if (!results.is_object() || !results.contains(name)) continue;
    const nlohmann::json& value = results[name];
    long long number = 0;
    // A result is a number itself or an object with a number under "value". A fraction is cut off
    // before the test: 1.9 is tested as 1.
    if (value.is_number())
      number = value.get<long long>();
    else if (value.is_object() && value.contains("value") && value["value"].is_number())
      number = value["value"].get<long long>();
    else
      continue;
    if (course.scoring->test.passes(number)) ++score.given;
  }
  return score;
}

bool enqueue_score(Database& db, std::int64_t learner_id, const Course& course,
                   const Progress& progress, std::int64_t now_ms) {
  const auto rows = db.query(
      "SELECT issuer, client_id, subject, lineitem FROM lti_grade WHERE learner_id = ? AND "
      "course = ?",
      {learner_id, course.name});
  // No row means that no grade is wanted for this learner and course, and nothing is queued.
  if (rows.empty()) return false;
  nlohmann::json score{{"userId", as_text(rows[0][2])},
                       {"activityProgress", "Completed"},
                       {"timestamp", iso_time(now_ms)}};
  if (course.scoring) {
    const Score points = score_of(course, progress.results);
    score["scoreGiven"] = points.given;
    score["scoreMaximum"] = points.maximum;
    score["gradingProgress"] = "FullyGraded";
  } else {
    // A course without scoring still reports that it was completed, but sends no points.
    score["gradingProgress"] = "NotReady";
  }
  // The issuer and client id travel with the score, since the sender has only the message to find
  // the platform by.
  const nlohmann::json body{
      {"issuer", as_text(rows[0][0])}, {"client_id", as_text(rows[0][1])}, {"score", score}};
  const std::string lineitem = as_text(rows[0][3]);
  enqueue(db, std::string(score_kind), lineitem, body.dump(),
          "score " + std::to_string(learner_id) + " " + course.name);
  return true;
}

std::string ScoreSender::access_token(const LtiPlatform& platform, std::string& problem) {
  // operator() builds the same key to drop a token after a 401; the two must stay alike.
  const std::string key = platform.token_url + " " + platform.client_id;
  {
    const std::lock_guard hold(lock_);
    if (const auto kept = tokens_.find(key);
        kept != tokens_.end() && kept->second.expires > std::chrono::steady_clock::now())
      return kept->second.value;
  }
  // The assertion carries wall clock time, which the platform can compare with its own; the kept
  // token's expiry uses the steady clock, which a clock change does not move.
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  const nlohmann::json assertion{{"iss", platform.client_id}, {"sub", platform.client_id},
                                 {"aud", platform.token_url}, {"iat", now},
                                 {"exp", now + 300},          {"jti", random_id()}};
  const std::string body = web_client::form(
      {{"grant_type", "client_credentials"},
       {"client_assertion_type", "urn:ietf:params:oauth:client-assertion-type:jwt-bearer"},
       {"client_assertion", app_.lti_keys().tool_key().sign(assertion)},
       {"scope", std::string(score_scope)}});
  const web_client::Answer answer = web_client::fetch(
      "POST", platform.token_url,
      {"Content-Type: application/x-www-form-urlencoded", "Accept: application/json"}, body);
  const auto reply = nlohmann::json::parse(answer.body, nullptr, false);
  if (answer.status != 200 || !reply.is_object() || !reply.contains("access_token") ||
      !reply["access_token"].is_string()) {
    problem = "no access token from " + platform.token_url +
              (answer.error.empty() ? " (status " + std::to_string(answer.status) + ")"
                                    : " (" + answer.error + ")");
    return "";
  }
  // A reply without a whole-number lifetime counts as 300 seconds. The token is dropped 30 seconds
  // early, so 3600 is kept for 3570, and one of 20 seconds serves this call only.
  const std::int64_t lifetime =
      reply.contains("expires_in") && reply["expires_in"].is_number_integer()
          ? reply["expires_in"].get<std::int64_t>()
          : 300;
  Token token{reply["access_token"].get<std::string>(),
              std::chrono::steady_clock::now() +
                  std::chrono::seconds(std::max<std::int64_t>(lifetime - 30, 0))};
  // Two sends may both have fetched a token by now; the later one replaces the earlier, and each
  // caller still returns its own.
  const std::lock_guard hold(lock_);
  tokens_[key] = token;
  return token.value;
}

Delivery ScoreSender::operator()(const OutboxMessage& message) {
  const auto body = nlohmann::json::parse(message.body, nullptr, false);
  if (!body.is_object() || !body.contains("score"))
    return {Delivery::Outcome::refused, "not a score"};
  const std::string issuer = body.value("issuer", "");
  const std::string client_id = body.value("client_id", "");
  const LtiPlatform* platform = nullptr;
  // Issuer and client id must both match, as one issuer can be configured with several clients.
  for (const LtiPlatform& candidate : app_.options().lti_platforms)
    if (candidate.issuer == issuer && candidate.client_id == client_id) platform = &candidate;
  // A platform taken out of the configuration may come back: the score waits.
  if (!platform) return {Delivery::Outcome::later, "no [[lti.platform]] " + issuer};
  std::string problem;
  const std::string token = access_token(*platform, problem);
  if (token.empty()) return {Delivery::Outcome::later, problem};
  const web_client::Answer answer = web_client::fetch(
      "POST", scores_url(message.destination),
      {"Authorization: Bearer " + token, "Content-Type: " + std::string(score_type)},
      body["score"].dump());
  if (answer.status >= 200 && answer.status < 300) {
    log::event("lti score sent", {{"lineitem", message.destination}});
    return {Delivery::Outcome::delivered, ""};
  }
  const std::string why = "the score was not taken by " + message.destination +
                          (answer.error.empty() ? " (status " + std::to_string(answer.status) + ")"
                                                : " (" + answer.error + ")");
  // Without this, each retry would send the refused token again until its kept lifetime ran out.
  if (answer.status == 401) {
    const std::lock_guard hold(lock_);
    tokens_.erase(platform->token_url + " " + platform->client_id);
  }
  if (passing_try(answer.status)) return {Delivery::Outcome::later, why};
  log::event("lti score refused", {{"lineitem", message.destination}, {"message", why}});
  return {Delivery::Outcome::refused, why};
}

}  // namespace server

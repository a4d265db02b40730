/*
 * Keeps the tool's key pair and the platforms' key sets in memory behind one lock. platform_key
 * looks in the kept set first and fetches only when the kid is missing there, then replaces the
 * set for all later launches.
 */
#include "server/lti_keys.h"

#include "server/web_client.h"

namespace server {

namespace {

std::optional<nlohmann::json> key_in(const nlohmann::json& set, const std::string& kid) {
  if (!set.is_object() || !set.contains("keys") || !set["keys"].is_array()) return std::nullopt;
  for (const nlohmann::json& key : set["keys"])
    if (key.is_object() && key.contains("kid") && key["kid"] == kid) return key;
  return std::nullopt;
}

}  // namespace

const jose::ToolKey& LtiKeys::tool_key() {
  const std::lock_guard hold(lock_);
  // Made under the lock, so two first callers cannot both make a key. It is set once and never
  // replaced, which keeps the returned reference valid after the lock is gone.
  if (!tool_key_) tool_key_.emplace(jose::ToolKey::load_or_make(key_file_));
  return *tool_key_;
}

std::optional<nlohmann::json> LtiKeys::platform_key(const std::string& jwks_url,
                                                    const std::string& kid, std::string& problem) {
  constexpr auto refetch_after = std::chrono::seconds(5);
  {
    const std::lock_guard hold(lock_);
    if (const auto kept = sets_.find(jwks_url); kept != sets_.end()) {
      if (auto key = key_in(kept->second.keys, kid)) return key;
      // Limits fetches for unknown kids: with a set fetched at 0 s, a miss at 3 s fails at once
      // and one at 6 s fetches again.
      if (std::chrono::steady_clock::now() - kept->second.fetched < refetch_after) {
        problem = "the platform's keys have no key \"" + kid + "\"";
        return std::nullopt;
      }
    }
  }
  // Fetched outside the lock: a slow platform holds up no other launch.
  const web_client::Answer answer =
      web_client::fetch("GET", jwks_url, {"Accept: application/json"}, {}, std::chrono::seconds(5));
  if (answer.status != 200) {
    problem = "the platform's keys could not be fetched from " + jwks_url +
              (answer.error.empty() ? " (status " + std::to_string(answer.status) + ")"
                                    : " (" + answer.error + ")");
    return std::nullopt;
  }
  nlohmann::json set = nlohmann::json::parse(answer.body, nullptr, false);
  // Copied out before the set is moved into the map.
  auto key = key_in(set, kid);
  if (!set.is_discarded() && set.is_object()) {
    const std::lock_guard hold(lock_);
    sets_[jwks_url] = Set{std::move(set), std::chrono::steady_clock::now()};
  }
  if (!key) problem = "the platform's keys have no key \"" + kid + "\"";
  return key;
}

}  // namespace server

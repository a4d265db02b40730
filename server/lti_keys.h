// The keys of the launches from learning platforms: the tool's own key pair
// (STATE/lti-key.pem, made on first use) and each platform's published keys,
// fetched from its jwks_url and kept while the server runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "server/jose.h"

namespace server {

class LtiKeys {
 public:
  explicit LtiKeys(std::filesystem::path key_file) : key_file_(std::move(key_file)) {}

  // The tool's key, read or made on first use.
  const jose::ToolKey& tool_key();

  // The platform's key `kid` from the key set at `jwks_url`: from the kept
  // set, or fetched again once when the kept set has no such key (a platform
  // that rolled its keys over). nullopt when the platform's set has none;
  // `problem` says why.
  std::optional<nlohmann::json> platform_key(const std::string& jwks_url, const std::string& kid,
                                             std::string& problem);

 private:
  std::filesystem::path key_file_;
  std::mutex lock_;
  std::optional<jose::ToolKey> tool_key_;
  struct Set {
    nlohmann::json keys;
    std::chrono::steady_clock::time_point fetched;
  };
  std::map<std::string, Set> sets_;  // by jwks_url
};

}  // namespace server

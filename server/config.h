// The server's configuration file (/etc/course/serve.toml where the package
// installs it): the settings of `course serve` that its options also give,
// read by `course serve --config FILE` and, for the state folder, by
// `course learner`. An option on the command line wins over the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace server {

// A learning platform that launches the courses, as its `[[lti.platform]]`
// section of the configuration file names it.
struct LtiPlatform {
  std::string issuer;     // the platform's iss
  std::string client_id;  // the tool's id at the platform (the tokens' aud)
  std::vector<std::string> deployment_ids;
  std::string jwks_url;   // the platform's public keys
  std::string auth_url;   // where the login goes on to (OpenID Connect authorisation)
  std::string token_url;  // where the tool gets access tokens for the grades
};

// The file the package installs; `course learner` and `course serve` read it
// when they are given neither --config nor the folders.
inline constexpr std::string_view system_config = "/etc/course/serve.toml";

// The learning record store that is sent the learners' statements.
struct XapiConfig {
  std::string endpoint;  // the LRS's xAPI base, e.g. https://lrs.example/xapi/
  std::string username;  // Basic authentication, "" for none
  std::string password;  // never shown
  // The password's file (its first line), read by the server only: the
  // commands that read the settings for the state folder need no secret.
  std::filesystem::path password_file;
};

// The password of the store: given, or read from its file (CommandFailure
// when the file cannot be read).
std::string read_secret(const XapiConfig& xapi);

// How the outbox tries messages again (milliseconds).
struct OutboxConfig {
  std::optional<std::int64_t> first_retry_ms;
  std::optional<std::int64_t> longest_retry_ms;
  std::optional<std::int64_t> poll_ms;
  std::optional<std::int64_t> lease_ms;
};

struct ServeConfig {
  std::optional<std::filesystem::path> courses;
  std::optional<std::filesystem::path> state;
  std::optional<std::string> listen;  // ADDR:PORT
  // The accounts' database: "" or none for the state folder's SQLite file,
  // or a postgresql://... URI that several servers share.
  std::optional<std::string> database;
  std::optional<bool> secure_cookies;
  std::optional<std::string> public_origin;  // "https://host[:port]", or "" for none
  std::optional<std::size_t> max_players;
  std::optional<std::vector<LtiPlatform>> lti_platforms;
  std::optional<XapiConfig> xapi;
  OutboxConfig outbox;
};

// Reads FILE. A missing or unreadable file, a syntax error, a key it does not
// know or a value of the wrong type throws CommandFailure (status 1) with the
// file's name, the line and what is wrong.
ServeConfig read_config(const std::filesystem::path& file);

// The value of --config, or the system's file when neither --config nor
// `explicit_folders` was given and the file is there; nullopt for none.
std::optional<std::filesystem::path> config_to_read(const std::optional<std::string>& given,
                                                    bool explicit_folders);

}  // namespace server

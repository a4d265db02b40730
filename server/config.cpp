/*
 * Turns a TOML file into a ServeConfig and stops at the first problem with a CommandFailure of
 * status 1. read_config parses the whole file, then sends each top-level key to its branch: plain
 * values are checked in place, while the lti, xapi and outbox sections go to readers of their own.
 * Problems in the file's content pass through refuse. config_to_read picks the file beforehand,
 * and read_secret opens the password file separately.
 */
#include "server/config.h"

#include <toml++/toml.h>

#include <array>
#include <fstream>
#include <sstream>

#include "course/toml_text.h"
#include "server/commands.h"

namespace server {

namespace {

// Never returns, so callers may use a value right after the check that would have refused it.
// Messages read like "serve.toml:12: max_players takes a whole number from 1".
[[noreturn]] void refuse(const std::filesystem::path& file, const toml::source_region& where,
                         const std::string& problem) {
  std::ostringstream text;
  text << file.string();
  if (where.begin.line > 0) text << ':' << where.begin.line;
  text << ": " << problem;
  throw CommandFailure(1, text.str());
}

std::string text_of(const std::filesystem::path& file, const toml::node& node,
                    std::string_view key) {
  const auto value = node.value<std::string>();
  // Only a TOML string passes: a number or a date is refused, not converted. An empty string is
  // accepted here, so callers that need a text test for it themselves.
  if (!node.is_string() || !value) refuse(file, node.source(), std::string(key) + " takes a text");
  return *value;
}

// The `[[lti.platform]]` sections: every key is a text but deployment_ids,
// a list of texts; all are needed, and no issuer and client_id twice.
std::vector<LtiPlatform> platforms_of(const std::filesystem::path& file, const toml::node& node) {
  const toml::table* lti = node.as_table();
  if (!lti) refuse(file, node.source(), "lti takes [[lti.platform]] sections");
  std::vector<LtiPlatform> platforms;
  // A single-bracket [lti.platform] is a table, not an array of tables, and is refused here. The
  // array check also guarantees that as_table below finds a table in each item.
  for (const auto& [key, value] : *lti) {
    if (key.str() != "platform" || !value.is_array_of_tables())
      refuse(file, key.source(),
             "unknown setting \"lti." + std::string(key.str()) + "\" (give [[lti.platform]])");
    for (const toml::node& item : *value.as_array()) {
      const toml::table& section = *item.as_table();
      LtiPlatform platform;
      bool deployments = false;
      for (const auto& [name, field] : section) {
        const std::string_view n = name.str();
        if (n == "deployment_ids") {
          const toml::array* list = field.as_array();
          if (!list) refuse(file, field.source(), "deployment_ids takes a list of texts");
          for (const toml::node& id : *list)
            platform.deployment_ids.push_back(text_of(file, id, "deployment_ids"));
          deployments = true;
          continue;
        }
        std::string* into = n == "issuer"      ? &platform.issuer
                            : n == "client_id" ? &platform.client_id
                            : n == "jwks_url"  ? &platform.jwks_url
                            : n == "auth_url"  ? &platform.auth_url
                            : n == "token_url" ? &platform.token_url
                                               : nullptr;
        if (!into)
          refuse(file, name.source(),
                 "unknown setting \"" + std::string(n) +
                     "\" of [[lti.platform]] (give issuer, client_id, deployment_ids, jwks_url, "
                     "auth_url and token_url)");
        *into = text_of(file, field, n);
      }
      // Checked only after the section's keys are read, as they may come in any order. A key left
      // out and one given as "" both leave the member empty and are refused alike.
      for (const auto& [value_of, name] :
           {std::pair{&platform.issuer, "issuer"}, std::pair{&platform.client_id, "client_id"},
            std::pair{&platform.jwks_url, "jwks_url"}, std::pair{&platform.auth_url, "auth_url"},
            std::pair{&platform.token_url, "token_url"}})
        if (value_of->empty())
          refuse(file, section.source(), std::string("[[lti.platform]] needs ") + name);
      if (!deployments || platform.deployment_ids.empty())
        refuse(file, section.source(), "[[lti.platform]] needs deployment_ids");
      // Runs before this section joins the list, so it is compared with earlier ones only. Two
      // sections may share an issuer if their client_id differs.
      for (const LtiPlatform& before : platforms)
        if (before.issuer == platform.issuer && before.client_id == platform.client_id)
          refuse(file, section.source(),
                 "[[lti.platform]] " + platform.issuer + " with client_id " + platform.client_id +
                     " is given twice");
      platforms.push_back(std::move(platform));
    }
  }
  return platforms;
}

const toml::table& table_of(const std::filesystem::path& file, const toml::node& node,
                            std::string_view key) {
  if (!node.is_table()) refuse(file, node.source(), "[" + std::string(key) + "] is a table");
  return *node.as_table();
}

XapiConfig read_xapi(const std::filesystem::path& file, const toml::table& table) {
  XapiConfig xapi;
  bool password = false;
  for (const auto& [key, node] : table) {
    const std::string_view name = key.str();
    if (name == "endpoint") {
      xapi.endpoint = text_of(file, node, name);
      if (!xapi.endpoint.starts_with("http://") && !xapi.endpoint.starts_with("https://"))
        refuse(file, node.source(), "endpoint takes an http:// or https:// URL");
      // The stored endpoint ends in a slash however it was written: a path /xapi becomes /xapi/,
      // and /xapi/ stays as it is.
      if (!xapi.endpoint.ends_with('/')) xapi.endpoint += '/';
    } else if (name == "username") {
      xapi.username = text_of(file, node, name);
    } else if (name == "password" || name == "password_file") {
      // The flag is set by either key, so the second of the two is refused whichever comes first.
      if (password) refuse(file, key.source(), "give password or password_file, not both");
      password = true;
      const std::string value = text_of(file, node, name);
      if (name == "password")
        xapi.password = value;
      else
        xapi.password_file = value;
    } else {
      refuse(file, key.source(),
             "unknown setting \"" + std::string(name) +
                 "\" in [xapi] (give endpoint, username, password or password_file)");
    }
  }
  // An empty endpoint was already refused at its key, so here it can only mean that the key is
  // missing.
  if (xapi.endpoint.empty()) refuse(file, table.source(), "[xapi] needs an endpoint");
  return xapi;
}

OutboxConfig read_outbox(const std::filesystem::path& file, const toml::table& table) {
  OutboxConfig outbox;
  for (const auto& [key, node] : table) {
    const std::string_view name = key.str();
    std::optional<std::int64_t>* target = name == "first_retry_ms"     ? &outbox.first_retry_ms
                                          : name == "longest_retry_ms" ? &outbox.longest_retry_ms
                                          : name == "poll_ms"          ? &outbox.poll_ms
                                          : name == "lease_ms"         ? &outbox.lease_ms
                                                                       : nullptr;
    if (!target)
      refuse(file, key.source(),
             "unknown setting \"" + std::string(name) +
                 "\" in [outbox] (give first_retry_ms, longest_retry_ms, poll_ms or lease_ms)");
    const auto value = node.value<std::int64_t>();
    // value could convert a float such as 5.0, so is_integer is tested as well; 0 and negative
    // numbers are refused.
    if (!node.is_integer() || !value || *value < 1)
      refuse(file, node.source(), std::string(name) + " takes a whole number from 1");
    *target = *value;
  }
  return outbox;
}

}  // namespace

std::string read_secret(const XapiConfig& xapi) {
  if (xapi.password_file.empty()) return xapi.password;
  std::ifstream in(xapi.password_file);
  std::string line;
  // getline fails on an empty file, so that throws too, while a file holding just a line break
  // gives an empty password. A relative path is resolved from the working directory, not from the
  // configuration file's folder.
  if (!in || !std::getline(in, line))
    throw CommandFailure(1,
                         "[xapi] password_file " + xapi.password_file.string() + " cannot be read");
  // getline drops only the line feed; a file with CR LF line ends would otherwise leave a carriage
  // return in the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

ServeConfig read_config(const std::filesystem::path& file) {
  std::error_code error;
  // The error_code form does not throw: a missing path, a folder, or a path that cannot be
  // examined gives the same message.
  if (!std::filesystem::is_regular_file(file, error))
    throw CommandFailure(1, "there is no configuration file " + file.string());
  toml::table table;
  try {
    table = controller::parse_toml_file(file.string());
  } catch (const toml::parse_error& problem) {
    refuse(file, problem.source(), std::string(problem.description()));
  }
  ServeConfig config;
  for (const auto& [key, node] : table) {
    const std::string_view name = key.str();
    if (name == "courses") {
      config.courses = text_of(file, node, name);
    } else if (name == "state") {
      config.state = text_of(file, node, name);
    } else if (name == "listen") {
      config.listen = text_of(file, node, name);
    } else if (name == "public_origin") {
      config.public_origin = text_of(file, node, name);
    } else if (name == "database") {
      config.database = text_of(file, node, name);
    } else if (name == "secure_cookies") {
      if (!node.is_boolean()) refuse(file, node.source(), "secure_cookies takes true or false");
      config.secure_cookies = node.value<bool>();
    } else if (name == "max_players") {
      const auto count = node.value<std::int64_t>();
      if (!node.is_integer() || !count || *count < 1)
        refuse(file, node.source(), "max_players takes a whole number from 1");
      config.max_players = static_cast<std::size_t>(*count);
    } else if (name == "lti") {
      config.lti_platforms = platforms_of(file, node);
    } else if (name == "xapi") {
      config.xapi = read_xapi(file, table_of(file, node, name));
    } else if (name == "outbox") {
      config.outbox = read_outbox(file, table_of(file, node, name));
    } else {
      refuse(file, key.source(),
             "unknown setting \"" + std::string(name) +
                 "\" (give courses, state, listen, database, secure_cookies, public_origin, "
                 "max_players, [xapi], [outbox] or [[lti.platform]])");
    }
  }
  // A folder not given passes; only one given as "" is refused. The key's node is no longer at
  // hand, so the empty region leaves the line out of the message.
  for (const auto& folder : std::array{&config.courses, &config.state})
    if (*folder && (*folder)->empty()) refuse(file, {}, "a folder may not be empty");
  return config;
}

std::optional<std::filesystem::path> config_to_read(const std::optional<std::string>& given,
                                                    bool explicit_folders) {
  // A given file wins even beside explicit folders and is not looked for here; read_config reports
  // it if it is missing.
  if (given) return std::filesystem::path(*given);
  std::error_code error;
  if (!explicit_folders && std::filesystem::exists(std::string(system_config), error))
    return std::filesystem::path(std::string(system_config));
  return std::nullopt;
}

}  // namespace server

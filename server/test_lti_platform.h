// The learning platform of the launch and grade tests: a Node script on the
// npm registry's JOSE library (server/web/test-tools/lti-platform.mjs) that
// signs launches, publishes its keys, gives access tokens against the tool's
// client assertion and records the scores it receives. It keeps its keys and
// scores in a folder, so that it can be stopped and started again on its
// port as the same platform.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace server::testing {

class TestPlatform {
 public:
  // A platform on a free port whose state is in `data`; not started yet.
  explicit TestPlatform(std::filesystem::path data);
  ~TestPlatform();
  TestPlatform(const TestPlatform&) = delete;
  TestPlatform& operator=(const TestPlatform&) = delete;

  // Starts it, checking client assertions against the keys at `tool_jwks`;
  // false when it did not answer within seconds.
  bool start(const std::string& tool_jwks);
  void stop();
  bool running() const { return pid_ > 0; }

  unsigned short port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The platform's section of the server's configuration file; its
  // auth_url on `auth_host` (a browser's launch comes from another site
  // when that is "localhost").
  std::string config_section(const std::string& auth_host = "127.0.0.1") const;
  std::string errors() const;

 private:
  std::filesystem::path data_;
  unsigned short port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace server::testing

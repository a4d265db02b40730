// The tests' learning record store (web/test-tools/lrs.js, on Node): it
// validates every statement it is sent, keeps each id once, and can be
// stopped and started again on its port, keeping what it stored.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace server::testing {

class TestLrs {
 public:
  // A store of its own in `folder`, taking the user and password given.
  TestLrs(std::filesystem::path folder, std::string user, std::string password);
  ~TestLrs();
  TestLrs(const TestLrs&) = delete;
  TestLrs& operator=(const TestLrs&) = delete;

  // Starts it (on the same port as before, after a stop); false when it did
  // not answer.
  bool start();
  // Stops it at once (SIGKILL) and waits for it to end.
  void stop();
  bool started() const { return pid_ > 0; }
  unsigned short port() const { return port_; }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::filesystem::path password_file() const { return folder_ / "password"; }
  // The statements it stored, in the order they came.
  nlohmann::json statements() const;
  // Counts of what it was sent: puts, repeats, refused (their reasons).
  nlohmann::json log() const;
  std::string errors() const;

 private:
  nlohmann::json get(const std::string& target) const;
  std::filesystem::path folder_;
  std::string user_;
  std::string password_;
  unsigned short port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace server::testing

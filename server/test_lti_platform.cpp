/*
 * Runs the Node learning platform as a child process on a port chosen once, in the constructor, so
 * that origin() and config_section() can be used before start() and stay the same across restarts.
 * start() spawns the script and polls its health page; stop() kills and reaps it, leaving the data
 * folder and its log.
 */
#include "server/test_lti_platform.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "server/test_client.h"
#include "testsupport/background.h"

extern char** environ;

namespace server::testing {

TestPlatform::TestPlatform(std::filesystem::path data)
    : data_(std::move(data)), port_(client::free_port()) {
  std::filesystem::create_directories(data_);
}

TestPlatform::~TestPlatform() {
  stop();
}

bool TestPlatform::start(const std::string& tool_jwks) {
  if (pid_ > 0) return true;
  const std::string script =
      (std::filesystem::path(COURSE_SOURCE_DIR) / "server/web/test-tools/lti-platform.mjs")
          .string();
  // The client id here has to match the one config_section() writes.
  std::vector<std::string> words{
      "node",         script,        "--port",  std::to_string(port_), "--data",
      data_.string(), "--tool-jwks", tool_jwks, "--client-id",         "course-tool"};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string log = (data_ / "platform.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Both streams append to one log, so errors() shows the output of earlier starts too.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ <= 0) return false;
  const bool up = testsupport::wait_until(
      [&] {
        // A child that ended is reaped and forgotten at once. Returning true here only ends the
        // wait; the test of pid_ after it turns this case into false.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          return true;
        }
        return client::request(port_, "GET", "/health").status == 200;
      },
      std::chrono::seconds(20));
  return up && pid_ > 0;
}

void TestPlatform::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Just auth_url takes `auth_host`; the issuer, key and token URLs stay on origin(). The text opens
// an array table and ends in a newline, so the sections of several platforms can follow one
// another.
std::string TestPlatform::config_section(const std::string& auth_host) const {
  return "[[lti.platform]]\nissuer = \"" + origin() +
         "\"\nclient_id = \"course-tool\"\ndeployment_ids = [\"deployment-1\"]\njwks_url = \"" +
         origin() + "/jwks\"\nauth_url = \"http://" + auth_host + ":" + std::to_string(port_) +
         "/auth\"\ntoken_url = \"" + origin() + "/token\"\n";
}

std::string TestPlatform::errors() const {
  std::ifstream in(data_ / "platform.log");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace server::testing

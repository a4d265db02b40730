/*
 * Runs one HAProxy process as a child for the life of an object. The constructor makes a log file,
 * builds the child's environment, spawns it and sets the port once a request to it succeeds; the
 * destructor ends and reaps the child, then deletes the log. A step that fails leaves the port at
 * 0.
 */
#include "server/test_haproxy.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "server/test_client.h"
#include "testsupport/background.h"

extern char** environ;

namespace server::testing {

std::filesystem::path balancer_configuration() {
  return std::filesystem::path(COURSE_SOURCE_DIR) / "docs" / "haproxy.cfg";
}

Balancer::Balancer(const std::vector<unsigned short>& servers) {
  if (servers.empty()) return;
  char name[] = "/tmp/course-haproxy-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return;
  close(fd);
  log_ = name;
  const unsigned short port = client::free_port();
  // Settings named COURSE_ in the tests' own environment are dropped, so the child sees just those
  // added below: servers {7001, 7002} give COURSE_SERVER_1 and COURSE_SERVER_2 and no third.
  std::vector<std::string> settings;
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("COURSE_")) settings.emplace_back(*e);
  settings.push_back("COURSE_FRONT=127.0.0.1:" + std::to_string(port));
  // The entries of the servers there are; the others left out.
  for (std::size_t i = 0; i < servers.size() && i < 3; ++i)
    settings.push_back("COURSE_SERVER_" + std::to_string(i + 1) +
                       "=127.0.0.1:" + std::to_string(servers[i]));
  // These pointers lead into the strings of `settings`, which must not change until the spawn is
  // done.
  std::vector<char*> envp;
  for (auto& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);
  // -db keeps HAProxy in the foreground, so that pid_ stays the process to signal and reap.
  std::vector<std::string> words{"/usr/sbin/haproxy", "-db", "-f",
                                 balancer_configuration().string()};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_APPEND, 0);
  posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_APPEND, 0);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ > 0 && testsupport::wait_until(
                      [&] { return client::request(port, "GET", "/healthz").status == 200; },
                      std::chrono::seconds(10)))
    port_ = port;
}

Balancer::~Balancer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // waitpid gives 0 while the child runs and its pid once it has ended, which also reaps it.
    if (!testsupport::wait_until([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; },
                                 std::chrono::seconds(5))) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::error_code error;
  if (!log_.empty()) std::filesystem::remove(log_, error);
}

std::string Balancer::errors() const {
  std::ifstream in(log_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace server::testing

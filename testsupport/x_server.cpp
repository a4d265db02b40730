/*
 * Runs an Xvfb server for the lifetime of an XServer object. The constructor spawns it and waits
 * on a pipe for the display number that becomes name_; the destructor stops and reaps it.
 */
#include "testsupport/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace testsupport {

namespace {

constexpr const char* xvfb = "/usr/bin/Xvfb";

}  // namespace

bool XServer::installed() {
  return access(xvfb, X_OK) == 0;
}

XServer::XServer(const std::string& screen) {
  if (!installed()) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // Xvfb writes the display number it took to the descriptor it is given.
  std::vector<std::string> arguments = {
      xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], fds[1]);  // kept open across the exec
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // With this copy open, a server that dies early would not end the pipe, and the loop would sit
  // out its timeout.
  close(fds[1]);
  std::string number;
  pollfd ready{fds[0], POLLIN, 0};
  char c = 0;
  // Each byte may take up to 10 s; "42\n" gives ":42".
  while (pid_ > 0 && poll(&ready, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

XServer::~XServer() {
  // kill would take 0 or -1 as a group or as all processes it may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace testsupport

/*
 * Runs a `course` command in the background for tests and looks at processes from outside.
 * Background forks the child into a process group of its own; wait polls for its end through
 * wait_until and keeps the exit status in status_, which from then on stops signal and the
 * destructor from using a pid already reaped. The other functions read /proc, so they need Linux.
 */
#include "testsupport/background.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "testsupport/course.h"

namespace testsupport {

Background::Background(const std::vector<std::string>& args,
                       const std::filesystem::path& stderr_file,
                       const std::vector<std::string>& environment) {
  std::vector<std::string> argv_text{(bin_dir() / "course").string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> settings = environment;
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    const int err = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(in, 1);
    dup2(err, 2);
    for (auto& setting : settings) putenv(setting.data());
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and buffers copied from the
    // parent.
    _exit(127);
  }
  // Set in parent and child, so the group exists whichever runs first.
  if (pid_ > 0) setpgid(pid_, pid_);
}

Background::~Background() {
  if (pid_ > 0 && !status_) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void Background::signal(int number) const {
  if (pid_ > 0 && !status_) kill(pid_, number);
}

void Background::signal_group(int number) const {
  // Works after the child was reaped too, for processes left in its group.
  if (pid_ > 0) kill(-pid_, number);
}

std::optional<int> Background::wait(std::chrono::milliseconds limit) {
  if (status_ || pid_ <= 0) return status_;
  wait_until(
      [&] {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        // A signal's number is added to 128, as shells do: SIGKILL (9) gives 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      limit);
  return status_;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tried at least once, even with a limit of zero.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool process_gone(pid_t pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The name in parentheses may itself hold a `)`, so the last one counts: in `12 (a) b) Z 1` the
  // state is two characters after it. A zombie (Z) counts as gone.
  const auto close = text.rfind(')');
  return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  long child = 0;
  while (list >> child) children.push_back(static_cast<pid_t>(child));
  return children;
}

std::string process_name(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace testsupport

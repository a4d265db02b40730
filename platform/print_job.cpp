#include "platform/print_job.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

extern char** environ;

namespace platform {

namespace {

// How long the helper may take to open a destination or to take a frame:
// longer, and the printer timed out.
constexpr int answer_timeout_ms = 30000;

constexpr int device_timeout = 24;
constexpr int device_fault = 25;
constexpr int device_unavailable = 68;

}  // namespace

PrintJob::~PrintJob() {
  stop();
}

PrintStatus PrintJob::start(const std::string& helper, const std::vector<std::string>& args) {
  int bytes_pipe[2] = {-1, -1};
  int status_pipe[2] = {-1, -1};
  if (pipe2(bytes_pipe, O_CLOEXEC) != 0)
    return {device_unavailable,
            std::string("cannot start the printing helper: ") + std::strerror(errno)};
  if (pipe2(status_pipe, O_CLOEXEC) != 0) {
    ::close(bytes_pipe[0]);
    ::close(bytes_pipe[1]);
    return {device_unavailable,
            std::string("cannot start the printing helper: ") + std::strerror(errno)};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, bytes_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, status_pipe[1], 1);
  // The helper says what fails on its status line; a screen it shares with
  // a front end must not get its messages.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Nothing else of the program's: the session's lock, above all, ends with
  // the chain, not with whatever the helper leaves running.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::vector<std::string> arguments{std::string(print_helper_name)};
  arguments.insert(arguments.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : arguments) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned =
      posix_spawn(&helper_, helper.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(bytes_pipe[0]);
  ::close(status_pipe[1]);
  bytes_fd_ = bytes_pipe[1];
  status_fd_ = status_pipe[0];
  if (spawned != 0) {
    helper_ = -1;
    stop();
    return {device_unavailable,
            "cannot start the printing helper " + helper + ": " + std::strerror(spawned)};
  }
  // A helper that ends early must not end the program with it.
  signal(SIGPIPE, SIG_IGN);
  // Its end is seen the moment it comes, whoever holds its output.
  process_fd_ = static_cast<int>(syscall(SYS_pidfd_open, helper_, 0));
  if (process_fd_ >= 0) fcntl(process_fd_, F_SETFD, FD_CLOEXEC);
  return answer();
}

PrintStatus PrintJob::answer() {
  while (true) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      const auto status = parse_print_status(line);
      if (!status) return {device_fault, "the printing helper said \"" + line + "\""};
      return *status;
    }
    std::array<pollfd, 2> ready{pollfd{status_fd_, POLLIN, 0}, pollfd{process_fd_, POLLIN, 0}};
    const int polled = poll(ready.data(), process_fd_ >= 0 ? 2 : 1, answer_timeout_ms);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) return {device_timeout, "the printer did not answer in time"};
    const bool gone = ready[0].revents == 0 && ready[1].revents != 0;
    if (gone) {
      // The helper has ended. A process it left behind may hold its output
      // open, so what it said is read without waiting for the pipe's end.
      fcntl(status_fd_, F_SETFL, fcntl(status_fd_, F_GETFL) | O_NONBLOCK);
    }
    char buffer[512];
    const ssize_t n = ::read(status_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && !gone) continue;
    if (n <= 0) return ended_silently();
    pending_.append(buffer, static_cast<std::size_t>(n));
    if (gone && pending_.find('\n') == std::string::npos) {
      // Whatever more it left is read at the next turn; a line never ended
      // is no answer.
      const ssize_t more = ::read(status_fd_, buffer, sizeof buffer);
      if (more > 0) {
        pending_.append(buffer, static_cast<std::size_t>(more));
        continue;
      }
      if (pending_.find('\n') == std::string::npos) return ended_silently();
    }
  }
}

PrintStatus PrintJob::check() {
  if (!running()) return {};
  if (pending_.empty()) {
    std::array<pollfd, 2> ready{pollfd{status_fd_, POLLIN, 0}, pollfd{process_fd_, POLLIN, 0}};
    int polled = -1;
    do {
      polled = poll(ready.data(), process_fd_ >= 0 ? 2 : 1, 0);
    } while (polled < 0 && errno == EINTR);
    if (polled <= 0) return {};
  }
  return answer();
}

PrintStatus PrintJob::ended_silently() {
  std::string how;
  int status = 0;
  if (helper_ > 0 && !reaped_ && waitpid(helper_, &status, WNOHANG) == helper_) {
    reaped_ = true;
    if (WIFEXITED(status)) how = " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    if (WIFSIGNALED(status)) how = " (killed by signal " + std::to_string(WTERMSIG(status)) + ")";
  }
  return {device_fault, "the printing helper ended without an answer" + how};
}

PrintStatus PrintJob::send(std::string_view bytes) {
  const std::string frame = print_frame_header(bytes.size()) + std::string(bytes);
  std::size_t done = 0;
  while (done < frame.size()) {
    pollfd ready{bytes_fd_, POLLOUT, 0};
    const int polled = poll(&ready, 1, answer_timeout_ms);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) return {device_timeout, "the printer did not take the bytes in time"};
    const ssize_t n = ::write(bytes_fd_, frame.data() + done, frame.size() - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      // The helper has stopped reading: its last word says why.
      const PrintStatus said = answer();
      return said.code != 0 ? said : PrintStatus{device_fault, "the printing helper ended"};
    }
    done += static_cast<std::size_t>(n);
  }
  return answer();
}

PrintStatus PrintJob::finish() {
  if (!running()) return {};
  // The job ends whole: the helper makes the document of it.
  const std::string end = print_frame_header(end_of_job_frame);
  std::size_t done = 0;
  while (bytes_fd_ >= 0 && done < end.size()) {
    const ssize_t n = ::write(bytes_fd_, end.data() + done, end.size() - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // it has stopped reading: its last word says why
    done += static_cast<std::size_t>(n);
  }
  ::close(bytes_fd_);
  bytes_fd_ = -1;
  PrintStatus last = answer();
  stop();
  return last;
}

void PrintJob::stop() {
  if (bytes_fd_ >= 0) ::close(bytes_fd_);
  if (status_fd_ >= 0) ::close(status_fd_);
  bytes_fd_ = status_fd_ = -1;
  pending_.clear();
  if (process_fd_ >= 0) ::close(process_fd_);
  process_fd_ = -1;
  if (helper_ > 0 && reaped_) helper_ = -1;
  reaped_ = false;
  if (helper_ > 0) {
    // With its input closed the helper ends; one that hangs is stopped. A
    // process descriptor wakes this the moment it ends; without one, a
    // look every millisecond.
    int status = 0;
    const int process = static_cast<int>(syscall(SYS_pidfd_open, helper_, 0));
    if (process >= 0) {
      pollfd gone{process, POLLIN, 0};
      while (poll(&gone, 1, 1000) < 0 && errno == EINTR) {
      }
      ::close(process);
    }
    const int looks = process >= 0 ? 1 : 1000;
    for (int waited = 0; waited < looks; ++waited) {
      const pid_t done = waitpid(helper_, &status, WNOHANG);
      if (done == helper_ || (done < 0 && errno != EINTR)) {
        helper_ = -1;
        return;
      }
      if (process < 0) usleep(1000);
    }
    kill(helper_, SIGKILL);
    waitpid(helper_, &status, 0);
  }
  helper_ = -1;
}

}  // namespace platform

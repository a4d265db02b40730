#include "platform/session_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/session.h"

namespace platform {

namespace {

// The process id an owner wrote into the lock file, or "" when there is none yet.
std::string owner_of(int fd) {
  std::array<char, 32> text{};
  const ssize_t got = pread(fd, text.data(), text.size() - 1, 0);
  if (got <= 0) return {};
  std::string pid(text.data(), static_cast<std::size_t>(got));
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  pid.erase(0, pid.find_first_not_of(' '));
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return {};
  return pid;
}

}  // namespace

std::filesystem::path session_lock_path(const std::filesystem::path& path) {
  return session_target(path).string() + ".lock";
}

SessionLock::SessionLock(const std::filesystem::path& path) {
  const std::filesystem::path lock = session_lock_path(path);
  fd_ = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd_ < 0)
    throw SessionError(path.string() + ": cannot take the session (" + lock.string() + ": " +
                       std::strerror(errno) + ")");
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    // The owner writes its id just after it took the lock: a moment to
    // find it in a lock file that was new.
    std::string owner;
    for (int attempt = 0; error == EWOULDBLOCK && owner.empty() && attempt < 50; ++attempt) {
      owner = owner_of(fd_);
      if (owner.empty()) usleep(1000);
    }
    close(fd_);
    fd_ = -1;
    if (error != EWOULDBLOCK)
      throw SessionError(path.string() + ": cannot take the session (" + lock.string() + ": " +
                         std::strerror(error) + ")");
    throw SessionError(path.string() + ": session in use by " +
                       (owner.empty() ? std::string("another process") : "PID " + owner));
  }
  // One write of a fixed width, so that a reader never finds the file empty
  // once it has had an owner.
  std::array<char, 24> pid{};
  const int length = std::snprintf(pid.data(), pid.size(), "%10ld\n", static_cast<long>(getpid()));
  if (length <= 0 || pwrite(fd_, pid.data(), static_cast<std::size_t>(length), 0) < 0) {
    // The lock holds all the same; only the name of the owner is missing.
  }
}

SessionLock::~SessionLock() {
  if (fd_ >= 0) close(fd_);
}

void SessionLock::hand_to_programs() const {
  if (fd_ >= 0) fcntl(fd_, F_SETFD, 0);
}

}  // namespace platform

/*
 * The lock is an exclusive flock held through fd_ from construction until the destructor closes
 * it, so a leftover file alone blocks nobody.
 */
#include "server/serve_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace server {

ServeLock::ServeLock(const std::filesystem::path& state) {
  const auto file = state / "serve.lock";
  // No O_TRUNC, since the lock isn't held yet and truncating would erase the holder's pid.
  // O_CLOEXEC keeps exec'd children from holding the lock open.
  fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0)
    throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    std::array<char, 32> text{};
    const ssize_t got = pread(fd_, text.data(), text.size() - 1, 0);
    // A throwing constructor never reaches the destructor, so the descriptor is closed here.
    close(fd_);
    fd_ = -1;
    std::string pid = got > 0 ? std::string(text.data(), static_cast<std::size_t>(got)) : "";
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    throw std::runtime_error("another course serve (pid " + (pid.empty() ? "unknown" : pid) +
                             ") uses the state folder " + state.string());
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  // Truncating first matters: "99\n" written over "12345\n" would leave "99\n45\n".
  if (ftruncate(fd_, 0) != 0 || pwrite(fd_, pid.data(), pid.size(), 0) < 0) {
    // The lock holds without the pid; a second server is still refused.
  }
}

ServeLock::~ServeLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace server

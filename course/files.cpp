/*
 * Reads a whole regular file into a string under a size limit, and replaces a file in one step by
 * way of a temporary one. Both functions throw a std::runtime_error that starts with the path, and
 * add the system's reason where a system call failed. An open descriptor is owned by a small
 * guard, so that an exception on the way still closes it.
 */
#include "course/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

namespace authoring {

namespace {

std::runtime_error failure(const std::filesystem::path& path, const std::string& what) {
  return std::runtime_error(path.string() + ": " + what);
}

// Reads errno, so nothing that may change it can come between the failed call and this one.
std::runtime_error system_failure(const std::filesystem::path& path, const std::string& what) {
  return failure(path, what + " (" + std::strerror(errno) + ")");
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Gives up ownership, so that the destructor does not close the same number a second time.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

std::string random_suffix() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> digit(0, 35);
  std::string out;
  for (int i = 0; i < 12; ++i) out += "0123456789abcdefghijklmnopqrstuvwxyz"[digit(device)];
  return out;
}

}  // namespace

std::string read_input_file(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) {
    if (errno == ENOENT) throw failure(path, "no such file");
    throw system_failure(path, "cannot be read");
  }
  struct stat info {};
  // Examines the open descriptor, not the path, so the answers hold for the very file that is read
  // below.
  if (fstat(file.get(), &info) != 0) throw system_failure(path, "cannot be read");
  if (S_ISDIR(info.st_mode)) throw failure(path, "is a folder, not a file");
  if (!S_ISREG(info.st_mode)) throw failure(path, "is not a regular file");
  if (static_cast<std::uintmax_t>(info.st_size) > limit)
    throw failure(path, "is larger than " + std::to_string(limit) + " bytes");
  // Room for the file as it was examined and one byte more, to see it grow;
  // a file that grows gets more room, never more than limit + 1 bytes.
  const std::size_t examined = static_cast<std::size_t>(info.st_size);
  // For a file of 100 bytes and a limit of 1000 the buffer has 101: the first read normally fills
  // 100 and the next returns 0. If byte 101 arrives, the file has grown and the buffer becomes
  // 202, up to 1001 at most.
  std::string bytes(std::min(examined, limit) + 1, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw system_failure(path, "cannot be read");
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    if (done == bytes.size() && done <= limit) bytes.resize(std::min(limit + 1, done * 2));
  }
  // The file may have grown since it was examined.
  if (done > limit) throw failure(path, "is larger than " + std::to_string(limit) + " bytes");
  bytes.resize(done);
  return bytes;
}

void write_output_file(const std::filesystem::path& path, std::string_view bytes) {
  struct stat there {};
  if (::stat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode))
    throw failure(path, S_ISDIR(there.st_mode) ? "is a folder" : "is not a regular file");
  // The temporary file must lie in the target's folder, since rename does not work across file
  // systems. A bare file name has no parent path, hence ".".
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = folder / ("." + path.filename().string() + ".tmp-" + random_suffix());
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a name already taken is worth another try with a new suffix; other errors end the loop
    // at once.
    if (fd < 0 && errno != EEXIST) throw system_failure(path, "cannot be written");
  }
  if (fd < 0) throw system_failure(path, "cannot be written");
  Descriptor out(fd);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(out.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // unlink may overwrite errno, which system_failure still has to report.
      const int error = errno;
      ::unlink(temporary.c_str());
      errno = error;
      throw system_failure(path, "cannot be written");
    }
    done += static_cast<std::size_t>(n);
  }
  // The order matters: the data is flushed and the descriptor closed before the rename makes the
  // file visible under its final name. The first step that fails skips the rest, and the temporary
  // file is removed.
  if (::fsync(out.get()) != 0 || ::close(out.release()) != 0 ||
      ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    throw system_failure(path, "cannot be written");
  }
}

}  // namespace authoring

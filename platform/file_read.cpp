/*
 * Opens a path, proves through the open descriptor that it is a regular file, and reads it whole
 * into a string under a byte limit. The reader gets its descriptor and starting size from the
 * opener, then reads until end of file or one byte past the limit. Failures leave as
 * FileReadError, with the descriptor closed first.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/io.h"

namespace platform {

// The base is initialised before the members, so what() is built from reason before it is moved
// away.
FileReadError::FileReadError(Kind kind, const std::filesystem::path& path, std::string reason,
                             std::uint64_t size)
    : std::runtime_error(path.string() + ": " + reason),
      kind_(kind),
      reason_(std::move(reason)),
      size_(size) {}

std::string_view file_type_name(unsigned mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return "a file";
    case S_IFDIR:
      return "a folder";
    case S_IFIFO:
      return "a FIFO";
    case S_IFSOCK:
      return "a socket";
    case S_IFCHR:
    case S_IFBLK:
      return "a device";
    case S_IFLNK:
      return "a symbolic link";
    default:
      return "not a file";
  }
}

int open_regular_file(const std::filesystem::path& path, struct stat* found) {
  // O_NONBLOCK: opening a FIFO or a terminal does not wait for the other end.
  const int fd = io::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) {
    const int error = errno;
    // ENOTDIR means a parent in the path is not a folder, so it counts as missing too.
    if (error == ENOENT || error == ENOTDIR)
      throw FileReadError(FileReadError::Kind::missing, path, "no such file");
    throw FileReadError(FileReadError::Kind::unreadable, path,
                        std::string("cannot open it: ") + std::strerror(error));
  }
  struct stat info {};
  // Examining the descriptor, not the path, ties the answer to the very file that will be read.
  if (fstat(fd, &info) != 0) {
    // Saved first because close may change errno.
    const int error = errno;
    close(fd);
    throw FileReadError(FileReadError::Kind::unreadable, path,
                        std::string("cannot examine it: ") + std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    throw FileReadError(FileReadError::Kind::not_regular, path,
                        "is " + std::string(file_type_name(info.st_mode)) + ", not a file");
  }
  // Reads of a regular file block as usual.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (found) *found = info;
  return fd;
}

std::string read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  struct stat info {};
  const int fd = open_regular_file(path, &info);
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const auto too_large = [&](std::uint64_t found) {
    close(fd);
    return FileReadError(
        FileReadError::Kind::too_large, path,
        "holds " + std::to_string(found) + " bytes, more than " + std::to_string(limit), found);
  };
  // Thrown before the buffer is allocated, so its size stays bounded by the limit.
  if (size > limit) throw too_large(size);
  // The file may grow while it is read: never more than limit + 1 bytes.
  std::string bytes(
      static_cast<std::size_t>(size) + 1 <= limit ? static_cast<std::size_t>(size) + 1 : limit + 1,
      '\0');
  // With size 10 and limit 100 the buffer is 11 bytes: one read fills 10, the next returns 0 and
  // ends the loop. Had the file grown to fill all 11, the buffer would become 22, and at most 101.
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      throw FileReadError(FileReadError::Kind::unreadable, path,
                          std::string("cannot read it: ") + std::strerror(error));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
    if (have == bytes.size() && have <= limit) bytes.resize(std::min(limit + 1, have * 2));
  }
  close(fd);
  if (have > limit)
    throw FileReadError(FileReadError::Kind::too_large, path,
                        "holds more than " + std::to_string(limit) + " bytes", have);
  // Cuts the unused zero bytes off the end.
  bytes.resize(have);
  return bytes;
}

}  // namespace platform

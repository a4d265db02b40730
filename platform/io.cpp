/*
 * Passes each file operation on to the system call of the same name, unless a planned failure is
 * due; then it reports an error through errno and -1, or cuts a write short. The wrappers ask
 * injected() first, which counts calls per operation and looks the count up in an environment
 * list. The two writing calls also share disk_full, which outlasts a single call.
 */
#include "platform/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#ifndef COURSE_FAULT_INJECTION
#define COURSE_FAULT_INJECTION 0
#endif

namespace platform::io {

namespace {

// The values index both calls and ops in injected(), so the order here must match the names there.
enum class Op { open, write, fsync, rename };

#if COURSE_FAULT_INJECTION
// The errno the next call of `op` is to fail with, or 0.
int injected(Op op) {
  static long calls[4] = {0, 0, 0, 0};
  // Counted before the list is looked at, so calls that match no item still move N on.
  const long call = ++calls[static_cast<int>(op)];
  const char* spec = std::getenv("COURSE_IO_FAULTS");
  if (!spec || !*spec) return 0;
  static constexpr std::string_view ops[] = {"open", "write", "fsync", "rename"};
  std::string_view rest(spec);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view whole = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    std::string_view item_of = whole;
    if (const std::size_t slash = whole.find('/'); slash != std::string_view::npos) {
      if (whole.substr(0, slash) != program_invocation_short_name) continue;
      item_of = whole.substr(slash + 1);
    }
    const std::string_view item = item_of;
    const std::size_t colon = item.find(':');
    const std::size_t at = item.find('@');
    // In "write:ENOSPC@3" colon is 5 and at is 12, so the error name is the 6 characters from 6.
    // Requiring this order keeps that length from wrapping round.
    if (colon == std::string_view::npos || at == std::string_view::npos || at < colon) continue;
    if (item.substr(0, colon) != ops[static_cast<int>(op)]) continue;
    // Text that is no number reads as 0, which never matches a count from 1.
    if (std::strtol(std::string(item.substr(at + 1)).c_str(), nullptr, 10) != call) continue;
    const std::string_view error = item.substr(colon + 1, at - colon - 1);
    if (error == "EIO") return EIO;
    if (error == "ENOSPC") return ENOSPC;
    if (error == "EMFILE") return EMFILE;
    if (error == "EXDEV") return EXDEV;
  }
  return 0;
}
#else
constexpr int injected(Op) {
  return 0;
}
#endif

}  // namespace

int open(const char* path, int flags, mode_t mode) {
  if (const int error = injected(Op::open)) {
    errno = error;
    return -1;
  }
  return ::open(path, flags, mode);
}

// A full disk takes part of the write that fills it, and refuses every
// write after it.
bool disk_full = false;

ssize_t write(int fd, const void* bytes, size_t size) {
  if (const int error = disk_full ? ENOSPC : injected(Op::write)) {
    // A 10-byte write stores 5 bytes and returns 5 with no error; the next one gets ENOSPC without
    // being counted.
    if (error == ENOSPC && !disk_full && size > 1) {
      disk_full = true;
      return ::write(fd, bytes, size / 2);
    }
    errno = error;
    return -1;
  }
  return ::write(fd, bytes, size);
}

ssize_t pwritev(int fd, const iovec* parts, int count, off_t offset) {
  if (const int error = disk_full ? ENOSPC : injected(Op::write)) {
    if (error == ENOSPC && !disk_full && count > 0 && parts[0].iov_len > 1) {
      disk_full = true;
      // Half of the first part only; the later parts are left out of this short write.
      return ::pwrite(fd, parts[0].iov_base, parts[0].iov_len / 2, offset);
    }
    errno = error;
    return -1;
  }
  return ::pwritev(fd, parts, count, offset);
}

int fsync(int fd) {
  if (const int error = injected(Op::fsync)) {
    errno = error;
    return -1;
  }
  return ::fsync(fd);
}

int fdatasync(int fd) {
  // Shares the fsync counter: an fsync followed by an fdatasync are calls 1 and 2.
  if (const int error = injected(Op::fsync)) {
    errno = error;
    return -1;
  }
  return ::fdatasync(fd);
}

int rename(const char* from, const char* to) {
  if (const int error = injected(Op::rename)) {
    errno = error;
    return -1;
  }
  return ::rename(from, to);
}

}  // namespace platform::io

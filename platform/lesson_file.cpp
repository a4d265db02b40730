/*
 * Reads fixed-length records with positioned reads on a descriptor that stays open between calls.
 * A request first opens the file if none is open or the path has changed, then checks the record
 * number against the count taken at opening, and then reads.
 */
#include "platform/lesson_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frame/fault.h"
#include "frame/lesson_text.h"
#include "platform/file_read.h"

namespace platform {

using frame::fault;

LessonFile::~LessonFile() {
  if (fd_ >= 0) close(fd_);
}

void LessonFile::open_file(const std::string& path) {
  if (fd_ >= 0) close(fd_);
  // Cleared before the new open is tried, so that after a failed open the destructor does not
  // close the old descriptor a second time and the next request tries the open again.
  fd_ = -1;
  path_ = path;
  int fd = -1;
  try {
    fd = open_regular_file(path_);
  } catch (const FileReadError& problem) {
    fault("read record: the lesson text file \"" + path_ + "\" " +
          (problem.kind() == FileReadError::Kind::not_regular
               ? problem.reason()
               : "cannot be read: " + problem.reason()));
  }
  struct stat info {};
  fstat(fd, &info);
  fd_ = fd;
  // Rounds up so that a short last record counts: 81 bytes give (81 + 39) / 40 = 3 records, an
  // empty file gives 0.
  records_ =
      (static_cast<long long>(info.st_size) + frame::record_length - 1) / frame::record_length;
}

std::string LessonFile::record(const std::string& path, int n) {
  if (path.empty())
    fault("read record: record " + std::to_string(n) + ": the session has no lesson text file");
  if (fd_ < 0 || path != path_) open_file(path);
  if (n < 1 || n > records_)
    fault(
        "read record: record " + std::to_string(n) + " is not in the lesson text file \"" + path_ +
        "\" (" +
        (records_ == 0 ? std::string("it is empty") : "records 1 to " + std::to_string(records_)) +
        ")");
  std::string record(frame::record_length, ' ');
  const off_t at = static_cast<off_t>(n - 1) * frame::record_length;
  std::size_t have = 0;
  // One read may return fewer bytes than asked for, so the loop goes on from the bytes it already
  // has.
  while (have < record.size()) {
    const ssize_t got =
        pread(fd_, record.data() + have, record.size() - have, at + static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      fault("read record: cannot read the lesson text file \"" + path_ +
            "\": " + std::strerror(errno));
    if (got == 0) break;  // a short last record keeps blanks at its end
    have += static_cast<std::size_t>(got);
  }
  return record;
}

}  // namespace platform

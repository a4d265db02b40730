// The lesson text file of a session: fixed records of 40 bytes in code page
// 437, record n at bytes 40(n-1) to 40n-1. The file is opened at the first
// read and kept open for the program's run; each record is one read at its
// place. A session that names another file has it opened in its turn.
#pragma once

#include <string>

namespace platform {

class LessonFile {
 public:
  LessonFile() = default;
  LessonFile(const LessonFile&) = delete;
  LessonFile& operator=(const LessonFile&) = delete;
  ~LessonFile();

  // Record n (from 1) of the file at `path`, padded with blanks when the
  // last record is short. A missing file or a record that is not in it is a
  // fault.
  std::string record(const std::string& path, int n);

 private:
  void open_file(const std::string& path);
  std::string path_;
  int fd_ = -1;
  long long records_ = 0;
};

}  // namespace platform

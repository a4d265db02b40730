// Bounded reads of the small files a session names (pictures, lesson text,
// key scripts, course scripts): only a regular file is read, its size is
// checked before anything is read, and never more than the limit plus one
// byte is read, so a huge file, a device or a FIFO costs nothing and never
// hangs.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// Why a file could not be read. what() is "PATH: reason"; reason() the
// reason alone, for a caller that names the file its own way.
class FileReadError : public std::runtime_error {
 public:
  enum class Kind { missing, not_regular, too_large, unreadable };
  FileReadError(Kind kind, const std::filesystem::path& path, std::string reason,
                std::uint64_t size = 0);
  Kind kind() const { return kind_; }
  const std::string& reason() const { return reason_; }
  // The size of a file that is too large (as it was found).
  std::uint64_t size() const { return size_; }

 private:
  Kind kind_;
  std::string reason_;
  std::uint64_t size_;
};

// "a folder", "a FIFO", "a device", ... for a file mode that is not a
// regular file's.
std::string_view file_type_name(unsigned mode);

// Opens `path` for reading without blocking on a FIFO or a device and
// without following a symlink to one; the descriptor of a regular file,
// else a FileReadError. The caller closes it. `info`, when given, receives
// what fstat found.
int open_regular_file(const std::filesystem::path& path, struct stat* info = nullptr);

// The bytes of the regular file `path`, at most `limit` of them; a larger
// file is a FileReadError of kind too_large with its size.
std::string read_regular_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace platform

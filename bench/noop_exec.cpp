// The physical limit of a program start: write a file of the session's size
// to a temporary, flush it to the disk, rename it over the old one, flush the
// folder, and exec the next program (itself), as many times as asked; with
// no-fsync, the same without the two flushes (the limit on tmpfs); with
// in-place, the file written over in place and flushed once, no rename and
// no folder flush (the limit of a save that flushes once).
//   noop-exec FILE SIZE COUNT [no-fsync|in-place]
// A COUNT of 0 ends at once: a static no-op.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: noop-exec FILE SIZE COUNT [no-fsync|in-place]\n");
    return 2;
  }
  const std::string file = argv[1];
  const long size = std::strtol(argv[2], nullptr, 10);
  const long count = std::strtol(argv[3], nullptr, 10);
  const bool durable = argc == 4 || std::strcmp(argv[4], "no-fsync") != 0;
  const bool in_place = argc == 5 && std::strcmp(argv[4], "in-place") == 0;
  if (count <= 0) return 0;
  std::vector<char> bytes(static_cast<std::size_t>(size), 'x');
  if (in_place) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) ||
        fdatasync(fd) != 0 || close(fd) != 0)
      return 1;
  } else {
    const std::string temporary = file + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        (durable && fsync(fd) != 0) || close(fd) != 0 ||
        rename(temporary.c_str(), file.c_str()) != 0)
      return 1;
    if (durable) {
      const std::string folder = file.substr(0, file.find_last_of('/') + 1);
      const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
      if (dir >= 0) fsync(dir), close(dir);
    }
  }
  std::string next = std::to_string(count - 1);
  char* args[] = {argv[0], argv[1], argv[2], next.data(), argc == 5 ? argv[4] : nullptr, nullptr};
  execv("/proc/self/exe", args);
  return 1;
}

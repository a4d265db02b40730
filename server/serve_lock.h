// One server a state folder: `course serve` holds a lock on STATE/serve.lock
// (which records its process id) for as long as it runs; a second server on
// the same folder is refused and told the first's pid.
#pragma once

#include <filesystem>

namespace server {

class ServeLock {
 public:
  // Throws std::runtime_error naming the other server's pid when one holds it.
  explicit ServeLock(const std::filesystem::path& state);
  ~ServeLock();
  ServeLock(const ServeLock&) = delete;
  ServeLock& operator=(const ServeLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace server

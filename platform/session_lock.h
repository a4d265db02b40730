// One owner per session: the runner or the tool that changes a session holds
// an advisory lock on a file beside it (SESSION.lock, which records the
// owner's process id) for as long as it works on the session. A run's lock
// is held by the whole chain of programs: its descriptor is inherited by the
// program process and kept across every exec, so it ends only when the last
// program of the chain has ended. A second owner is refused at once.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace platform {

class SessionLock {
 public:
  // Takes the lock of the session at `path` (a symbolic link is followed, as
  // a save follows it); a SessionError "PATH: session in use by PID N" when
  // another process holds it.
  explicit SessionLock(const std::filesystem::path& path);
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;
  ~SessionLock();

  // Keeps the lock open across exec, for the programs a run starts (call it
  // in the process that is to start them).
  void hand_to_programs() const;

 private:
  int fd_ = -1;
};

// The lock file of a session.
std::filesystem::path session_lock_path(const std::filesystem::path& path);

}  // namespace platform

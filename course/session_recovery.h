// Bringing back a session whose last save is damaged: the whole save before
// it is written over the damaged one (the good one stays where it is until
// the copy is whole). The `course session recover` command and the course
// server's trainer pages both go through here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/session.h"

namespace controller {

// Where a session stands, in the words a learner or a trainer knows:
// "generation 7, at step 3 of 12 \"greeting\"".
std::string place_of(const platform::Session& session);
// The step the course is at (from 1), when a course is begun and not finished.
std::optional<int> step_of(const platform::Session& session);

// Nothing is changed: the session is held by a run, or no save in it is whole.
class RecoveryRefused : public platform::SessionError {
 public:
  enum class Why { in_use, no_whole_save };
  RecoveryRefused(Why why, const std::string& message) : SessionError(message), why_(why) {}
  Why why() const { return why_; }

 private:
  Why why_;
};

struct Recovery {
  bool replaced = false;  // false: the last save was whole, nothing changed
  std::string place;      // where the session is now (place_of)
  std::optional<int> step;
  std::string lost;  // what was replaced: "the damaged save (generation 3, ...)"
};

// Takes the session's lock for the while and puts the whole save before a
// damaged last one in place. A RecoveryRefused when it cannot, a SessionError
// when the copy cannot be saved (the good save is kept).
Recovery recover_session(const std::filesystem::path& file);

}  // namespace controller

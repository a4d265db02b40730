/*
 * Puts the last whole save of a session back over a damaged one and words where a session stands.
 * recover_session takes the lock, asks for the previous save and then describes either the session
 * as it is or the one it has just written back. place_of and step_of read the progress from the
 * session's block and add 1 to its step, which counts from 0.
 */
#include "course/session_recovery.h"

#include "course/progress.h"
#include "platform/session_lock.h"

namespace controller {

std::optional<int> step_of(const platform::Session& session) {
  const Progress at = read_progress(session.block);
  if (!at.begun || at.phase == Phase::finished) return std::nullopt;
  return static_cast<int>(at.step) + 1;
}

std::string place_of(const platform::Session& session) {
  std::string place = "generation " + std::to_string(session.generation);
  if (const Progress at = read_progress(session.block); at.begun) {
    if (at.phase == Phase::finished) return place + ", the course finished";
    place += ", at step " + std::to_string(at.step + 1) + " of " + std::to_string(at.steps);
    if (!at.id.empty()) place += " \"" + at.id + "\"";
  } else if (!session.last_program.empty()) {
    place += ", after " + session.last_program;
  }
  return place;
}

Recovery recover_session(const std::filesystem::path& file) {
  // The optional lets the lock be taken inside the try and still be held until the function
  // returns, past the save.
  std::optional<platform::SessionLock> lock;
  try {
    lock.emplace(file);
  } catch (const std::exception& problem) {
    throw RecoveryRefused(RecoveryRefused::Why::in_use, problem.what());
  }
  std::optional<platform::PreviousSave> previous;
  try {
    previous = platform::load_previous_session(file);
  } catch (const std::exception& problem) {
    throw RecoveryRefused(RecoveryRefused::Why::no_whole_save,
                          std::string(problem.what()) + "; nothing is changed");
  }
  Recovery recovery;
  if (!previous) {
    const platform::Session session = platform::load_session(file);
    recovery.place = place_of(session);
    recovery.step = step_of(session);
    return recovery;
  }
  const platform::Session& session = previous->session;
  recovery.place = place_of(session);
  recovery.step = step_of(session);
  // Outside any try, so a failed save reaches the caller as it was thrown, not as a
  // RecoveryRefused.
  platform::save_session(file, session);
  recovery.replaced = true;
  // With a damaged_generation of 0 the text leaves the number out.
  recovery.lost = previous->damaged_generation != 0
                      ? "the damaged save (generation " +
                            std::to_string(previous->damaged_generation) + ", " + previous->damage +
                            ")"
                      : "the damaged save (" + previous->damage + ")";
  return recovery;
}

}  // namespace controller

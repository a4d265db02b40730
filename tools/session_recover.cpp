// course session recover FILE
#include <cstdio>

#include "course/progress.h"
#include "tools/commands.h"

namespace tools {

namespace {

// Where a session stands, in the words a learner or a trainer knows.
std::string place_of(const platform::Session& session) {
  std::string place = "generation " + std::to_string(session.generation);
  if (const controller::Progress at = controller::read_progress(session.block); at.begun) {
    if (at.phase == controller::Phase::finished) return place + ", the course finished";
    place += ", at step " + std::to_string(at.step + 1) + " of " + std::to_string(at.steps);
    if (!at.id.empty()) place += " \"" + at.id + "\"";
  } else if (!session.last_program.empty()) {
    place += ", after " + session.last_program;
  }
  return place;
}

}  // namespace

int session_recover(Args args) {
  if (args.size() != 1) usage_error(args.empty() ? "missing FILE" : "one FILE only");
  const std::filesystem::path file = args[0];
  const platform::SessionLock lock = lock_session(file);
  std::optional<platform::PreviousSave> previous;
  try {
    previous = platform::load_previous_session(file);
  } catch (const std::exception& problem) {
    throw CommandError(exit_failure, std::string(problem.what()) + "; nothing is changed");
  }
  if (!previous) {
    const platform::Session session = load(file);
    std::printf("%s: the last save is whole (%s); nothing to recover\n", file.c_str(),
                place_of(session).c_str());
    return exit_ok;
  }
  // Written over the damaged save: the good one stays where it is until the
  // copy is whole.
  platform::Session& session = previous->session;
  const std::string place = place_of(session);
  save(file, session);
  const std::string lost = previous->damaged_generation != 0
                               ? "the damaged save (generation " +
                                     std::to_string(previous->damaged_generation) + ", " +
                                     previous->damage + ")"
                               : "the damaged save (" + previous->damage + ")";
  std::printf("%s: %s is replaced by the save before it: the session is back at %s\n", file.c_str(),
              lost.c_str(), place.c_str());
  return exit_ok;
}

}  // namespace tools

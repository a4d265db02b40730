// course session set FILE ASSIGNMENT...
#include "tools/assignments.h"
#include "tools/commands.h"
#include "tools/names.h"

namespace tools {

int session_set(Args given) {
  const std::vector<std::string> words = read_words(given);
  const Args args = words;
  if (args.empty()) usage_error("missing FILE");
  const platform::SessionLock lock = lock_session(args[0]);
  platform::Session session = load(args[0]);
  // Every assignment applies to the loaded copy; the file changes only when
  // all of them are good.
  for (const std::string& assignment : args.subspan(1)) {
    try {
      apply_assignment(session, assignment);
    } catch (const NameError& problem) {
      throw CommandError(exit_usage, problem.what());
    }
  }
  save(args[0], session);
  return exit_ok;
}

}  // namespace tools

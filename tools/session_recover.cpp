// course session recover FILE
#include <cstdio>

#include "course/session_recovery.h"
#include "tools/commands.h"

namespace tools {

// Any exception from the recovery ends the command with the failure status and its own message.
int session_recover(Args given) {
  const std::vector<std::string> words = read_words(given);
  const Args args = words;
  if (args.size() != 1) usage_error(args.empty() ? "missing FILE" : "one FILE only");
  const std::filesystem::path file = args[0];
  controller::Recovery recovery;
  try {
    recovery = controller::recover_session(file);
  } catch (const std::exception& problem) {
    throw CommandError(exit_failure, problem.what());
  }
  // A session whose last save is whole counts as success too, so the command can be repeated; only
  // the printed line tells the two outcomes apart.
  if (!recovery.replaced) {
    std::printf("%s: the last save is whole (%s); nothing to recover\n", file.c_str(),
                recovery.place.c_str());
    return exit_ok;
  }
  std::printf("%s: %s is replaced by the save before it: the session is back at %s\n", file.c_str(),
              recovery.lost.c_str(), recovery.place.c_str());
  return exit_ok;
}

}  // namespace tools

// course session screenshot FILE OUT.png
#include <exception>
#include <optional>

#include "platform/live.h"
#include "platform/render.h"
#include "tools/commands.h"
#include "tools/png_writer.h"

namespace tools {

int session_screenshot(Args given) {
  const std::vector<std::string> words = read_words(given);
  const Args args = words;
  if (args.size() != 2) usage_error("give FILE and OUT.png");
  platform::Session session = load(args[0]);
  // While a play shows the session, its screen is what the person sees; the
  // session file holds the screen of the last hand-over.
  if (std::optional<platform::Machine> played = platform::played_machine(args[0]))
    session.machine = *played;
  const platform::Picture picture = platform::render_screen(session.machine);
  try {
    write_png(args[1], picture);
  } catch (const std::exception& problem) {
    throw CommandError(exit_failure, "cannot write " + args[1] + ": " + problem.what());
  }
  return exit_ok;
}

}  // namespace tools

// course session screenshot FILE OUT.png
#include <exception>

#include "platform/render.h"
#include "tools/commands.h"
#include "tools/png_writer.h"

namespace tools {

int session_screenshot(Args args) {
  if (args.size() != 2) usage_error("give FILE and OUT.png");
  const platform::Session session = load(args[0]);
  const platform::Picture picture = platform::render_screen(session.machine);
  try {
    write_png(args[1], picture);
  } catch (const std::exception& problem) {
    throw CommandError(exit_failure, "cannot write " + args[1] + ": " + problem.what());
  }
  return exit_ok;
}

}  // namespace tools

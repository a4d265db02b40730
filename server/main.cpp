// course-serve: the course server and its accounts, started by `course serve`
// and `course learner` (the same arguments after the command's name).
#include <iostream>
#include <string>
#include <vector>

#include "server/commands.h"
#include "course/server_options.h"

namespace {

// --help and --version of a command, answered before anything else is read;
// a command line the parser refuses is a usage error.
bool answered(server::Args args, cli::Options options, const char* help) {
  const cli::Parsed parsed = cli::parse(options, args);
  if (parsed.help) std::cout << help;
  if (!parsed.help && parsed.version) std::cout << cli::version_text;
  return parsed.help || parsed.version;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string command = args.empty() ? "" : args[0];
  const server::Args rest = server::Args(args).subspan(args.empty() ? 0 : 1);
  try {
    if (command == "serve") {
      if (answered(rest, cli::serve_options, server::help_serve)) return 0;
      return server::serve_command(rest);
    }
    if (command == "learner") {
      // The action comes first: course learner add --help.
      const bool action = !rest.empty() && !rest[0].starts_with('-');
      if (answered(rest.subspan(action ? 1 : 0), cli::learner_options, server::help_learner))
        return 0;
      return server::learner_command(rest);
    }
    std::cerr
        << "course-serve: give serve or learner (started by `course serve` and `course learner`)\n";
    return 2;
  } catch (const cli::UsageError& problem) {
    std::cerr << "course " << command << ": " << problem.what() << " (see course " << command
              << " --help)\n";
    return 2;
  } catch (const server::CommandFailure& failure) {
    std::cerr << "course " << command << ": " << failure.what();
    if (failure.status() == 2) std::cerr << " (see course " << command << " --help)";
    std::cerr << '\n';
    return failure.status();
  } catch (const std::exception& problem) {
    std::cerr << "course " << command << ": " << problem.what() << '\n';
    return 1;
  }
}

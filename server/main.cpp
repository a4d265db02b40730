// course-serve: the course server and its accounts, started by `course serve`
// and `course learner` (the same arguments after the command's name).
#include <iostream>
#include <string>
#include <vector>

#include "server/commands.h"

int main(int argc, char** argv) {
  // rest below is only a view into this vector, so args has to live until the command returns.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string command = args.empty() ? "" : args[0];
  // Without arguments the offset must be 0, as a subspan may not start past the end of an empty
  // span.
  const server::Args rest = server::Args(args).subspan(args.empty() ? 0 : 1);
  const bool help = !rest.empty() && (rest[0] == "--help" || rest[0] == "-h");
  try {
    if (command == "serve") {
      if (help) return std::cout << server::help_serve, 0;
      return server::serve_command(rest);
    }
    if (command == "learner") {
      if (help) return std::cout << server::help_learner, 0;
      return server::learner_command(rest);
    }
    std::cerr
        << "course-serve: give serve or learner (started by `course serve` and `course learner`)\n";
    return 2;
  } catch (const server::CommandFailure& failure) {
    std::cerr << "course " << command << ": " << failure.what();
    // Status 2 stands for wrong usage: `learner add ann` prints "course learner: give --state DIR
    // (see course learner --help)" and exits with 2.
    if (failure.status() == 2) std::cerr << " (see course " << command << " --help)";
    std::cerr << '\n';
    return failure.status();
  } catch (const std::exception& problem) {
    std::cerr << "course " << command << ": " << problem.what() << '\n';
    return 1;
  }
}

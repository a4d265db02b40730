// course: the session tools and the runner. One table names every subcommand.
#include <algorithm>
#include <array>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/help.h"
#include "tools/play_request.h"

namespace tools {

namespace {

struct Subcommand {
  std::string_view group;  // "session", or "" for a top-level command
  std::string_view name;
  int (*run)(Args);
  std::string_view help;
};

const std::array subcommands{
    Subcommand{"session", "new", session_new, help_session_new},
    Subcommand{"session", "set", session_set, help_session_set},
    Subcommand{"session", "get", session_get, help_session_get},
    Subcommand{"session", "show", session_show, help_session_show},
    Subcommand{"session", "screenshot", session_screenshot, help_session_screenshot},
    Subcommand{"session", "recover", session_recover, help_session_recover},
    Subcommand{"", "run", run, help_run},
    Subcommand{"", "play", play, tools::help_play_session},
    Subcommand{"", "check", course_check, help_check},
    Subcommand{"", "list", course_list, help_list},
    Subcommand{"", "build", course_build, help_build},
    Subcommand{"", "new", course_new, help_new},
    Subcommand{"", "storyboard", storyboard, help_storyboard},
    // The server and its accounts live in their own executable, which
    // answers --help itself.
    Subcommand{"", "serve", serve, ""},
    Subcommand{"", "learner", learner, ""},
    Subcommand{"lesson", "build", lesson_build, help_lesson_build},
    Subcommand{"picture", "convert", picture_convert, help_picture_convert},
    Subcommand{"help", "program", help_program, help_help_program},
};

// The commands that take a subcommand, and the help that lists theirs.
struct Group {
  std::string_view name;
  std::string_view help;
};

const std::array groups{
    Group{"session", help_session},
    Group{"lesson", help_lesson},
    Group{"picture", help_picture},
    Group{"help", help_help},
};

bool asks_help(Args args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& arg) { return arg == "--help" || arg == "-h"; });
}

int fail(std::string_view command, std::string_view message, int status) {
  std::cerr << command << ": " << message;
  if (status == exit_usage) std::cerr << " (see " << command << " --help)";
  std::cerr << '\n';
  return status;
}

int dispatch(Args args) {
  if (args.empty()) return fail("course", "missing COMMAND", exit_usage);
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << help_course;
    return exit_ok;
  }
  if (args[0] == "--version") {
    std::cout << version_text;
    return exit_ok;
  }
  const auto group_of =
      std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.name == args[0]; });
  const bool grouped = group_of != groups.end();
  if (grouped && (args.size() == 1 || args[1] == "--help" || args[1] == "-h")) {
    if (args.size() == 1) return fail("course " + args[0], "missing COMMAND", exit_usage);
    std::cout << group_of->help;
    return exit_ok;
  }
  const std::string_view group = grouped ? args[0] : std::string_view();
  const std::string_view name = grouped ? args[1] : args[0];
  const Args rest = args.subspan(grouped ? 2 : 1);
  const std::string command =
      "course " + (grouped ? std::string(group) + " " : std::string()) + std::string(name);
  for (const Subcommand& sub : subcommands) {
    if (sub.group != group || sub.name != name) continue;
    if (asks_help(rest) && !sub.help.empty()) {
      std::cout << sub.help;
      return exit_ok;
    }
    try {
      return sub.run(rest);
    } catch (const CommandError& problem) {
      return fail(command, problem.what(), problem.status());
    } catch (const std::exception& problem) {
      return fail(command, problem.what(), exit_failure);
    }
  }
  return fail(grouped ? "course " + args[0] : std::string("course"),
              "unknown command \"" + std::string(name) + "\"", exit_usage);
}

}  // namespace

}  // namespace tools

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tools::dispatch(args);
}

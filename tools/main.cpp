// course: the session tools and the runner. One table names every subcommand
// (tools/command_table.h), and one parser reads every command line.
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/command_table.h"
#include "tools/help.h"
#include "course/options.h"

namespace tools {

namespace {

bool is_help(const std::string& arg) {
  return arg == "--help" || arg == "-h";
}

// Returns the status it was given, so a caller can report and leave in one statement. Only usage
// errors get the pointer to --help.
int fail(std::string_view command, std::string_view message, int status) {
  std::cerr << command << ": " << message;
  if (status == exit_usage) std::cerr << " (see " << command << " --help)";
  std::cerr << '\n';
  return status;
}

// Before a command word, only --help and --version are known.
int own_options(std::string_view command, const std::string& arg, std::string_view help) {
  if (is_help(arg)) {
    std::cout << help;
    return exit_ok;
  }
  if (arg == "--version") {
    std::cout << cli::version_text;
    return exit_ok;
  }
  // Cuts a value off the reported option: "--foo=1" is named "--foo". Without '=' find gives npos
  // and substr keeps the whole word.
  return fail(command, "unknown option " + arg.substr(0, arg.find('=')), exit_usage);
}

// Parses the words against the subcommand's options first, so help, version and usage errors are
// settled before the command does anything. Exceptions become exit statuses here, with
// CommandError choosing its own.
int run_subcommand(const Subcommand& sub, const std::string& command, Args rest) {
  try {
    const cli::Parsed parsed = cli::parse(sub.options, rest);
    if (parsed.help) {
      std::cout << sub.help;
      return exit_ok;
    }
    if (parsed.version) {
      std::cout << cli::version_text;
      return exit_ok;
    }
    // The command gets the original words, not `parsed`, and reads them itself.
    return sub.run(rest);
  } catch (const cli::UsageError& problem) {
    return fail(command, problem.what(), exit_usage);
  } catch (const CommandError& problem) {
    return fail(command, problem.what(), problem.status());
  } catch (const std::exception& problem) {
    return fail(command, problem.what(), exit_failure);
  }
}

int dispatch(Args args) {
  // One leading "--" is dropped, so `course -- run x` equals `course run x`.
  if (!args.empty() && args[0] == "--") args = args.subspan(1);
  if (args.empty()) return fail("course", "missing COMMAND", exit_usage);
  if (args[0].starts_with('-')) return own_options("course", args[0], help_course);
  // The server's executable reads the rest of its command line itself.
  for (const Subcommand& sub : subcommands())
    if (sub.help.empty() && (sub.group.empty() ? sub.name : sub.group) == args[0]) {
      // An entry without help text bypasses cli::parse, so even --help reaches it unread; any
      // standard exception becomes exit_failure.
      try {
        return sub.run(args.subspan(1));
      } catch (const std::exception& problem) {
        return fail("course " + args[0], problem.what(), exit_failure);
      }
    }
  // begin and end come from separate calls, so groups() has to return the same container each
  // time.
  const auto group_of = std::find_if(groups().begin(), groups().end(),
                                     [&](const Group& g) { return g.name == args[0]; });
  const bool grouped = group_of != groups().end();
  // This check must precede the next one, which reads args[1].
  if (grouped && args.size() == 1) return fail("course " + args[0], "missing COMMAND", exit_usage);
  if (grouped && args[1].starts_with('-'))
    return own_options("course " + args[0], args[1], group_of->help);
  // An ungrouped command keeps an empty group, matching the table's empty field. `session set f`
  // gives group "session", name "set" and rest "f"; `run f` gives group "", name "run" and the
  // same rest.
  const std::string_view group = grouped ? args[0] : std::string_view();
  const std::string_view name = grouped ? args[1] : args[0];
  const std::string command =
      "course " + (grouped ? std::string(group) + " " : std::string()) + std::string(name);
  for (const Subcommand& sub : subcommands())
    if (sub.group == group && sub.name == name)
      return run_subcommand(sub, command, args.subspan(grouped ? 2 : 1));
  return fail(grouped ? "course " + args[0] : std::string("course"),
              "unknown command \"" + std::string(name) + "\"", exit_usage);
}

}  // namespace

}  // namespace tools

int main(int argc, char** argv) {
  // Leaves out the program name. The vector owns the strings that dispatch slices and views, so it
  // must outlive that call.
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tools::dispatch(args);
}

/*
 * Turns what goes wrong in a subcommand into a CommandError with the right exit status, and splits
 * command lines. Exceptions from the session functions keep their text and become exit 1; mistakes
 * in the arguments become exit 2.
 */
#include "tools/command.h"

#include <exception>

namespace tools {

void usage_error(const std::string& message) {
  throw CommandError(exit_usage, message);
}

platform::Session load(const std::filesystem::path& file) {
  try {
    return platform::load_session(file);
  } catch (const std::exception& problem) {
    throw CommandError(exit_failure, problem.what());
  }
}

void save(const std::filesystem::path& file, const platform::Session& session) {
  try {
    platform::save_session(file, session);
  } catch (const std::exception& problem) {
    // The message names the file and the reason.
    throw CommandError(exit_failure, problem.what());
  }
}

platform::SessionLock lock_session(const std::filesystem::path& file) {
  try {
    return platform::SessionLock(file);
  } catch (const std::exception& problem) {
    throw CommandError(exit_failure, problem.what());
  }
}

std::filesystem::path absolute_path(std::string_view path) {
  // Works on the text and the current folder alone: the path need not exist, and "a/../b" loses
  // its "a/.." without a look at links.
  return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal();
}

std::vector<std::string> read_options(Args args, const OptionReader& read) {
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.starts_with("--")) {
      positional.push_back(arg);
      continue;
    }
    // --option=VALUE is the same as --option VALUE.
    const std::size_t equals = arg.find('=');
    // Without "=", equals is npos and substr gives the whole argument.
    const std::string option = arg.substr(0, equals);
    const bool inline_value = equals != std::string::npos;
    const std::string given = inline_value ? arg.substr(equals + 1) : std::string();
    bool taken = false;
    // Calling value() is what moves i past the next argument, so a reader must call it once, and
    // only for an option that has a value. That argument is taken even if it starts with "--".
    const OptionValue value = [&]() -> const std::string& {
      taken = true;
      if (inline_value) return given;
      if (i + 1 == args.size()) usage_error(option + " needs a value");
      return args[++i];
    };
    if (!read(option, value)) usage_error("unknown option " + option);
    if (inline_value && !taken) usage_error(option + " takes no value");
  }
  return positional;
}

}  // namespace tools

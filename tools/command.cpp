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
  return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal();
}

std::vector<std::string> read_options(Args args, const OptionReader& read) {
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const OptionValue value = [&]() -> const std::string& {
      if (i + 1 == args.size()) usage_error(arg + " needs a value");
      return args[++i];
    };
    if (!arg.starts_with("--"))
      positional.push_back(arg);
    else if (!read(arg, value))
      usage_error("unknown option " + arg);
  }
  return positional;
}

}  // namespace tools

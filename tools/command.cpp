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
    throw CommandError(exit_failure, "cannot save " + file.string() + ": " + problem.what());
  }
}

std::filesystem::path absolute_path(std::string_view path) {
  return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal();
}

}  // namespace tools

/*
 * Turns failures around session files, options and paths into CommandError, which pairs an exit
 * status with a message. Loading, saving and locking a session fail with exit_failure, while bad
 * options and bad paths go through usage_error with exit_usage. Options are parsed as a whole
 * before the reader sees the first.
 */
#include "tools/command.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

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

std::vector<std::string> read_options(Args args, cli::Options options, const OptionReader& read) {
  cli::Parsed parsed;
  try {
    parsed = cli::parse(options, args);
  } catch (const cli::UsageError& problem) {
    usage_error(problem.what());
  }
  for (const auto& option : parsed.options) {
    const std::string& given = option.second;
    // Gives a reference into parsed, so a reader must copy text it keeps after read_options
    // returns.
    const OptionValue value = [&given]() -> const std::string& { return given; };
    if (!read(option.first, value))
      throw std::logic_error("the option " + option.first + " is declared but not read");
  }
  return parsed.words;
}

std::vector<std::string> read_words(Args args) {
  // An option that got past the parser would end in the logic_error, since this reader accepts
  // none.
  return read_options(args, {}, [](const std::string&, const OptionValue&) { return false; });
}

void missing_path(const std::string& path) {
  struct stat info {};
  // Whatever stat finds is called "not a folder" without a look at its type, so the caller must
  // have ruled out a folder.
  const std::string reason = stat(path.c_str(), &info) == 0 ? "not a folder" : std::strerror(errno);
  // strerror's sentence starts with a capital: the message goes on in lower case.
  std::string message = path + ": " + reason;
  // Skips the path and ": ": for "tmp" this is 5, the N of "No such file or directory".
  const std::size_t at = path.size() + 2;
  if (at < message.size())
    message[at] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[at])));
  usage_error(message);
}

}  // namespace tools

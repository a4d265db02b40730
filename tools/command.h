// What every subcommand of `course` shares: its arguments, the error that ends
// it with an exit status and a message, and loading and saving the session.
#pragma once

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/session.h"

namespace tools {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;  // a bad session file, a file that cannot be written
inline constexpr int exit_usage = 2;    // a wrong command line, name or value

using Args = std::span<const std::string>;

// Ends the command: `status` is the exit status, `message` goes to stderr
// after the command's name.
class CommandError : public std::runtime_error {
 public:
  CommandError(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// A usage error; the message gets a hint to the command's --help.
[[noreturn]] void usage_error(const std::string& message);

// The session file, or exit 1 with what is wrong with it.
platform::Session load(const std::filesystem::path& file);
void save(const std::filesystem::path& file, const platform::Session& session);

// An absolute, normalised form of a path given on the command line.
std::filesystem::path absolute_path(std::string_view path);

}  // namespace tools

// What every subcommand of `course` shares: its arguments and their options,
// the error that ends it with an exit status and a message, and loading and
// saving the session.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/session.h"
#include "platform/session_lock.h"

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
// The session's lock for this command (and the programs it starts), or exit 1
// with "FILE: session in use by PID N".
platform::SessionLock lock_session(const std::filesystem::path& file);

// An absolute, normalised form of a path given on the command line.
std::filesystem::path absolute_path(std::string_view path);

// Reads the value of the option being read: the next argument, or a usage
// error ("--keys needs a value") when the command line ends.
using OptionValue = std::function<const std::string&()>;
// Takes one option (an argument that starts with "--") and reads its value
// when it has one; false for an option the command does not know.
using OptionReader = std::function<bool(const std::string& option, const OptionValue& value)>;

// Goes through a command line: each option goes to `read` (an unknown one is
// a usage error), the other arguments are returned in their order. An option
// takes its value from the next argument or, as --option=VALUE, from itself.
std::vector<std::string> read_options(Args args, const OptionReader& read);

}  // namespace tools

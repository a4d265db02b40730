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
#include "course/options.h"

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

// Reads the value of the option being read.
using OptionValue = std::function<const std::string&()>;
// Takes one option of the command's (its name, "--keys") and reads its value
// when it has one.
using OptionReader = std::function<bool(const std::string& option, const OptionValue& value)>;

// Reads a command line with the one parser (course/options.h): a word that is
// no option of `options` but starts with "-" (before "--") is a usage error;
// each option goes to `read` in the order given, and the other words are
// returned in their order. An option takes its value from the next word or,
// as --option=VALUE, from itself.
std::vector<std::string> read_options(Args args, cli::Options options, const OptionReader& read);
// The words of a command that has no options of its own.
std::vector<std::string> read_words(Args args);

// A path on the command line that is not there: "PATH: no such file or
// directory" (or what else stat says), as a usage error.
[[noreturn]] void missing_path(const std::string& path);

}  // namespace tools

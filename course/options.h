// The one command-line parser of `course` and every subcommand (the server's
// `course serve` and `course learner` among them): a command declares its
// options, and the parser reads a command line against them the same way
// everywhere. An option is "--name" with a value ("--name VALUE" or
// "--name=VALUE") or a flag; "-h", "--help" and "--version" are known to
// every command; "--" ends the options, so that a word after it that starts
// with "-" is taken as it is; any other word that starts with "-" is an
// unknown option and refused.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// One option of a command: its name with the dashes ("--keys"), the name of
// its value as the help shows it ("KEYS"; "terminal|window" for a value of a
// few words; empty for a flag) and what it does, in a few words.
struct Option {
  std::string_view name;
  std::string_view value;
  std::string_view summary;
};
using Options = std::span<const Option>;

// A command line as read: the options in the order given, each with its value
// ("" for a flag), and the other words in their order.
struct Parsed {
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> words;
  bool help = false;     // -h or --help
  bool version = false;  // --version
};

// A command line that the command's options do not allow; the message says
// what is wrong ("unknown option -x", "--keys needs a value").
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads `args` (the words after the command's name) against `options`.
Parsed parse(Options options, std::span<const std::string> args);

// `--version` of every command: the name and the version, and a line end.
extern const std::string_view version_text;

}  // namespace cli

#include "course/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>

namespace cli {

#ifndef COURSE_VERSION
#define COURSE_VERSION "unknown"
#endif

const std::string_view version_text = "course " COURSE_VERSION "\n";

namespace {

bool is_help(const std::string& arg) {
  return arg == "-h" || arg == "--help";
}

const Option* find(Options options, std::string_view name) {
  const auto found =
      std::find_if(options.begin(), options.end(), [&](const Option& o) { return o.name == name; });
  return found == options.end() ? nullptr : &*found;
}

// The words as the parser takes them: "--name=VALUE" of an option that takes
// a value becomes "--name" "VALUE", so that an empty VALUE is a value and
// not a reason to take the next word; a flag given a value is refused.
std::vector<std::string> split_values(Options options, std::span<const std::string> args) {
  std::vector<std::string> words;
  bool options_ended = false;
  for (const std::string& arg : args) {
    options_ended = options_ended || arg == "--";
    const std::size_t equals = arg.find('=');
    if (options_ended || !arg.starts_with("--") || equals == std::string::npos) {
      words.push_back(arg);
      continue;
    }
    const std::string name = arg.substr(0, equals);
    const Option* option = find(options, name);
    if (option && option->value.empty()) throw UsageError(name + " takes no value");
    if (!option && name != "--help" && name != "--version") {
      words.push_back(arg);  // an unknown option, refused with its name below
      continue;
    }
    if (!option) throw UsageError(name + " takes no value");
    words.push_back(name);
    words.push_back(arg.substr(equals + 1));
  }
  return words;
}

bool asks_help(std::span<const std::string> args) {
  const auto end = std::find(args.begin(), args.end(), "--");
  return std::any_of(args.begin(), end, is_help);
}

}  // namespace

Parsed parse(Options options, std::span<const std::string> args) {
  Parsed parsed;
  // Help answers whatever else the line holds, as long as it comes before
  // "--".
  if (asks_help(args)) {
    parsed.help = true;
    return parsed;
  }
  std::vector<std::string> words = split_values(options, args);

  CLI::App app;
  app.set_help_flag();
  app.allow_extras();
  std::map<const CLI::Option*, std::string> names;
  for (const Option& option : options) {
    CLI::Option* added = option.value.empty() ? app.add_flag(std::string(option.name))
                                              : app.add_option(std::string(option.name));
    added->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    names.emplace(added, option.name);
  }
  CLI::Option* version = app.add_flag("--version");
  version->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  CLI::Option* positional = app.add_option("words");
  positional->expected(0, CLI::detail::expected_max_vector_size)->allow_extra_args();

  std::reverse(words.begin(), words.end());  // the parser takes them last first
  try {
    app.parse(words);
  } catch (const CLI::ArgumentMismatch& mismatch) {
    // "--keys: 1 required TEXT missing": the command line ended.
    const std::string message = mismatch.what();
    throw UsageError(message.substr(0, message.find(':')) + " needs a value");
  } catch (const CLI::ParseError& problem) {
    throw UsageError(problem.what());
  }
  // What the parser did not take: the unknown options, and the "--" that
  // ended the options, which it keeps there too.
  for (const std::string& unknown : app.remaining())
    if (unknown != "--") throw UsageError("unknown option " + unknown.substr(0, unknown.find('=')));

  std::map<const CLI::Option*, std::size_t> taken;
  for (const CLI::Option* option : app.parse_order()) {
    const std::size_t at = taken[option]++;
    if (option == version) {
      parsed.version = true;
    } else if (option == positional) {
      parsed.words.push_back(option->results().at(at));
    } else if (const auto name = names.find(option); name != names.end()) {
      const bool flag = option->get_expected_max() == 0;
      parsed.options.emplace_back(name->second, flag ? std::string() : option->results().at(at));
    }
  }
  return parsed;
}

}  // namespace cli

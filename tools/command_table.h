// Every subcommand of `course`: its words, what runs it, its help and its
// options. The command line is read against this table, and the completion
// and the manual page are written from it.
#pragma once

#include <span>
#include <string_view>

#include "tools/command.h"
#include "course/options.h"

namespace tools {

struct Subcommand {
  std::string_view group;  // "session", or "" for a top-level command
  std::string_view name;
  int (*run)(Args);
  // Its --help; empty for the server's commands, whose own executable
  // answers it.
  std::string_view help;
  cli::Options options;
};

// The commands that take a subcommand, and the help that lists theirs.
struct Group {
  std::string_view name;
  std::string_view help;  // empty for `learner`, whose executable answers it
};

std::span<const Subcommand> subcommands();
std::span<const Group> groups();

}  // namespace tools

// The shell completion of `course`, written from the table of its
// subcommands and their options (tools/command_table.h): the words of every
// command, its options, and the values an option takes (a few words, files or
// folders).
#pragma once

#include <string>

namespace tools {

// A bash completion script: `complete -F _course course`.
std::string bash_completion();
// A zsh completion function (#compdef course), for a folder of $fpath.
std::string zsh_completion();

}  // namespace tools

// course-completion BASH_FILE ZSH_FILE: writes the shell completion of
// `course` (tools/completion.h) at build time.
#include <fstream>
#include <iostream>

#include "tools/completion.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: course-completion BASH_FILE ZSH_FILE\n";
    return 2;
  }
  std::ofstream bash(argv[1]);
  bash << tools::bash_completion();
  std::ofstream zsh(argv[2]);
  zsh << tools::zsh_completion();
  bash.close();
  zsh.close();
  if (!bash || !zsh) {
    std::cerr << "course-completion: cannot write " << argv[1] << " or " << argv[2] << '\n';
    return 1;
  }
  return 0;
}

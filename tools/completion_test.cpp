// The shell completion, driven the way bash and zsh call it: every command
// and every option the parser knows is offered, and the values of an option.
#include "tools/completion.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testsupport/course.h"
#include "tools/command_table.h"

namespace {

using namespace testsupport;

// The build's completion files, as the install puts them in place.
std::filesystem::path completion_file(const char* name) {
  return bin_dir().parent_path() / "completion" / name;
}

// Runs `script` in bash and returns its standard output.
std::string run_shell(const std::string& shell, const std::string& script) {
  Scratch scratch;
  const auto file = scratch.write("script", script);
  const std::string out = scratch.path("out").string();
  const std::string command = shell + " " + file.string() + " > " + out + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command << "\n" << read_file(scratch.path("out"));
  return read_file(scratch.path("out"));
}

// What bash's completion offers for the words of a command line, the last
// one being completed.
std::vector<std::string> offered(const std::vector<std::string>& words) {
  std::string script = "source " + completion_file("course").string() + "\nCOMP_WORDS=(course";
  for (const std::string& word : words) script += " '" + word + "'";
  script += ")\nCOMP_CWORD=" + std::to_string(words.size()) +
            "\n_course\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  std::istringstream lines(run_shell("bash", script));
  std::vector<std::string> found;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) found.push_back(line);
  return found;
}

bool has(const std::vector<std::string>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

TEST(Completion, TheBuildWritesWhatTheTableGives) {
  EXPECT_EQ(read_file(completion_file("course")), tools::bash_completion());
  EXPECT_EQ(read_file(completion_file("_course")), tools::zsh_completion());
}

TEST(Completion, BashOffersEveryCommandAndOption) {
  const std::vector<std::string> top = offered({""});
  for (const tools::Subcommand& sub : tools::subcommands()) {
    const std::string first(sub.group.empty() ? sub.name : sub.group);
    EXPECT_TRUE(has(top, first)) << first;
    std::vector<std::string> words;
    if (!sub.group.empty()) {
      EXPECT_TRUE(has(offered({first, ""}), sub.name)) << first << " " << sub.name;
      words.push_back(first);
    }
    words.emplace_back(sub.name);
    words.emplace_back("--");
    // "--" alone is still being typed: the options that start with it.
    const std::vector<std::string> options = offered(words);
    for (const tools::cli::Option& option : sub.options)
      EXPECT_TRUE(has(options, option.name)) << first << " " << sub.name << " " << option.name;
    EXPECT_TRUE(has(options, "--help"));
    EXPECT_TRUE(has(options, "--version"));
  }
}

TEST(Completion, BashOffersTheValuesOfAnOptionAndOnlyNamesAfterDoubleDash) {
  EXPECT_EQ(offered({"play", "s", "--display", ""}),
            (std::vector<std::string>{"terminal", "window"}));
  EXPECT_EQ(offered({"play", "s", "--forty", "d"}), (std::vector<std::string>{"double-width"}));
  EXPECT_TRUE(offered({"run", "s", "--keys", "--"}).empty());
  Scratch scratch;
  scratch.write("-notes", "");
  const std::string dir = scratch.dir().string();
  EXPECT_EQ(offered({"session", "show", "--", dir + "/-no"}),
            (std::vector<std::string>{dir + "/-notes"}));
  EXPECT_EQ(offered({"run", "--snapshots", dir + "/-no"}), (std::vector<std::string>{}));
}

TEST(Completion, ZshLoadsAndNamesEveryOptionOfEachCommand) {
  // The function parses, and compinit takes it from a folder of $fpath.
  run_shell("zsh", "fpath=(" + completion_file("").string() +
                       " $fpath)\nautoload -Uz compinit && compinit -u -d /dev/null\n"
                       "whence -w _course | grep -q function\n");
  const std::string text = tools::zsh_completion();
  for (const tools::Subcommand& sub : tools::subcommands()) {
    const std::string path = sub.group.empty()
                                 ? std::string(sub.name)
                                 : std::string(sub.group) + " " + std::string(sub.name);
    const std::size_t from = text.find("    '" + path + "')\n");
    ASSERT_NE(from, std::string::npos) << path;
    const std::string branch = text.substr(from, text.find(";;", from) - from);
    for (const tools::cli::Option& option : sub.options)
      EXPECT_NE(branch.find("'*" + std::string(option.name) + "["), std::string::npos)
          << path << " " << option.name;
  }
}

}  // namespace

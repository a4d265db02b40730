// The shell completion, driven the way bash and zsh call it: every command
// and every option the parser knows is offered, and the values of an option.
#include "tools/completion.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Runs `script` in a shell and returns its standard output.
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
    for (const cli::Option& option : sub.options)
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

// zsh in a terminal of its own (zpty): for each line typed and a Tab, the
// listing shows the words expected, in its order (sorted, row by row). When
// a word does not show within 90 s, it says what the terminal showed.
std::string zsh_lists(const std::vector<std::vector<std::string>>& cases) {
  // One shell for every case: ^C after each listing gives a new line.
  std::string script =
      "zmodload zsh/zpty\n"
      "zpty z zsh -f -i\n"
      "zpty -w z \"fpath=(" +
      completion_file("").string() +
      " \\$fpath); autoload -Uz compinit; compinit -u -D; "
      "zstyle ':completion:*' list-rows-first true; "
      // Keys are typed once the line editor is reading them: it says so (in
      // words that the echo of this line does not hold).
      "m=EDITOR'-'UP; zle-line-init() { print -rn -- \\$m }; zle -N zle-line-init\"\n"
      // Waits for the output so far to match: a blocking read of zpty stalls
      // when several shells run at once, so it looks ten times a second.
      "waitfor() {\n"
      "  local pattern=$1 chunk i\n"
      "  acc=''\n"
      "  for ((i = 0; i < 900; i++)); do\n"
      "    while zpty -r -t z chunk; do acc+=$chunk; done\n"
      "    [[ $acc == $~pattern ]] && return 0\n"
      "    sleep 0.1\n"
      "  done\n"
      "  return 1\n"
      "}\n"
      "check() {\n"
      "  local line=$1 pattern=\"*${(j:*:)@[2,-1]}*\"\n"
      "  waitfor '*EDITOR-UP*' || { print -r -- \"no line editor: ${(q)acc}\"; exit 1 }\n"
      "  zpty -w -n z \"$line\"$'\\t'\n"
      "  waitfor \"$pattern\" || { print -r -- \"not listed: $line: ${(q)acc}\"; exit 1 }\n"
      "  print -r -- \"listed: $line\"\n"
      "  zpty -w -n z $'\\C-c'\n"
      "}\n";
  for (const auto& words : cases) {
    script += "check";
    for (const std::string& word : words) script += " '" + word + "'";
    script += "\n";
  }
  script += "zpty -d z\n";
  return run_shell("LC_ALL=C zsh -f", script);
}

TEST(Completion, ZshListsEveryCommandAndOption) {
  std::vector<std::vector<std::string>> cases;
  std::vector<std::string> top{"course ", "--help", "--version"};
  for (const tools::Subcommand& sub : tools::subcommands()) {
    const std::string first(sub.group.empty() ? sub.name : sub.group);
    if (std::find(top.begin(), top.end(), first) == top.end()) top.push_back(first);
    std::vector<std::string> options{"--help", "--version"};
    for (const cli::Option& option : sub.options) options.emplace_back(option.name);
    std::sort(options.begin(), options.end());
    const std::string words = sub.group.empty() ? first : first + " " + std::string(sub.name);
    options.insert(options.begin(), "course " + words + " --");
    cases.push_back(options);
  }
  std::sort(top.begin() + 1, top.end());
  cases.push_back(top);
  cases.push_back({"course play s --display ", "terminal", "window"});
  cases.push_back({"course session ", "--help", "--version", "get", "new", "recover", "screenshot",
                   "set", "show"});
  const std::string listed = zsh_lists(cases);
  for (const auto& c : cases)
    EXPECT_NE(listed.find("listed: " + c[0] + "\n"), std::string::npos) << c[0];
}

}  // namespace

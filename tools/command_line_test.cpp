// Every subcommand's command line through the real `course`: --help,
// --version, an unknown option, "--" before a name that starts with "-", and
// a path that is not there; what each prints and returns.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/course.h"
#include "tools/command_table.h"
#include "course/options.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

std::vector<std::string> words_of(const tools::Subcommand& sub) {
  std::vector<std::string> words;
  if (!sub.group.empty()) words.emplace_back(sub.group);
  words.emplace_back(sub.name);
  return words;
}

std::string shown(const std::vector<std::string>& args) {
  std::string text = "course";
  for (const std::string& arg : args) text += " " + arg;
  return text;
}

std::vector<std::string> with(std::vector<std::string> words, const std::string& arg) {
  words.push_back(arg);
  return words;
}

// The commands run in a scratch folder, so that the names that start with
// "-" are made there.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path before_;
};

TEST(CommandLine, EverySubcommandAnswersHelpAndVersionAndRefusesAnUnknownOption) {
  std::vector<std::vector<std::string>> commands{{}};
  for (const tools::Group& group : tools::groups()) commands.push_back({std::string(group.name)});
  for (const tools::Subcommand& sub : tools::subcommands()) commands.push_back(words_of(sub));
  for (const auto& words : commands) {
    SCOPED_TRACE(shown(words));
    const CourseRun help = course(with(words, "--help"));
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind("usage: course", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const CourseRun version = course(with(words, "--version"));
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string(cli::version_text));
    // The program's name and the command's (the server's account commands
    // share one help), the option, the hint to the help.
    const std::string command = shown(
        words.size() == 2 && words[0] == "learner" ? std::vector<std::string>{"learner"} : words);
    const CourseRun unknown = course(with(words, "-x"));
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, command + ": unknown option -x (see " + command + " --help)\n");
    const CourseRun unknown_long = course(with(words, "--frobnicate=1"));
    EXPECT_EQ(unknown_long.status, 2);
    EXPECT_NE(unknown_long.err.find(": unknown option --frobnicate (see "), std::string::npos)
        << unknown_long.err;
  }
}

// The help of a command names every option its parser takes.
TEST(CommandLine, EveryOptionIsInItsCommandsHelp) {
  for (const tools::Subcommand& sub : tools::subcommands()) {
    const CourseRun help = course(with(words_of(sub), "--help"));
    for (const cli::Option& option : sub.options) {
      SCOPED_TRACE(shown(words_of(sub)) + " " + std::string(option.name));
      if (option.name == "--colors") continue;  // the other spelling of --colours
      EXPECT_NE(help.out.find(std::string(option.name)), std::string::npos);
    }
  }
}

struct Case {
  std::vector<std::string> args;
  int status;
  std::string err;  // a part of stderr ("" for none at all)
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.args));
    const CourseRun done = course(c.args);
    EXPECT_EQ(done.status, c.status) << done.err;
    if (c.err.empty())
      EXPECT_EQ(done.err, "");
    else
      EXPECT_NE(done.err.find(c.err), std::string::npos) << done.err;
  }
}

// After "--" a word that starts with "-" is a file, a folder or a name, for
// every command; before it, such a word is an unknown option.
TEST(CommandLine, DoubleDashEndsTheOptions) {
  Scratch scratch;
  const InFolder here(scratch.dir());
  check({
      {{"session", "new", "-s"}, 2, "course session new: unknown option -s"},
      {{"session", "new", "--", "-s"}, 0, ""},
      {{"session", "set", "--", "-s", "line_count=3"}, 0, ""},
      {{"session", "get", "--", "-s", "line_count"}, 0, ""},
      {{"session", "show", "--json", "--", "-s"}, 0, ""},
      {{"session", "screenshot", "--", "-s", "-shot.png"}, 0, ""},
      {{"session", "recover", "--", "-s"}, 0, ""},
      // A program that is not there is a program fault, named.
      {{"run", "--", "-s", "-p"}, 4, "-p: "},
      {{"play", "--", "-s", "-p"}, 4, "-p: "},
      {{"new", "--", "-c"}, 0, ""},
      {{"check", "--", "-c"}, 0, ""},
      {{"build", "--output", "-b", "--", "-c"}, 0, "-c built into -b"},
      {{"run", "--keys-file", "-c/course.keys", "--session", "-l.session", "--", "-c"}, 0, ""},
      {{"lesson", "build", "--", "-c/lesson.src", "-lesson.txt"}, 0, ""},
      {{"picture", "convert", "--", "-c/pictures/VEKO.SCR.png", "-v.scr"}, 0, ""},
      {{"help", "program", "--", "-x"}, 2, "no program is named"},
      {{"list", "--", "-x"}, 2, "takes no arguments"},
      {{"serve", "--", "-x"}, 2, "course serve: unknown argument -x"},
      {{"learner", "add", "--state", "state", "--", "-ann"}, 2, "does not start with"},
  });
  for (const char* made : {"-s", "-shot.png", "-c/course.toml", "-b/course.toml", "-l.session",
                           "-lesson.txt", "-v.scr"})
    EXPECT_TRUE(fs::exists(scratch.path(made))) << made;
  EXPECT_EQ(course({"session", "get", "--", "-s", "line_count"}).out, "3\n");
}

// A file or folder that is not there is named, with the reason.
TEST(CommandLine, AMissingPathIsNamed) {
  Scratch scratch;
  const std::string missing = scratch.path("nonexistent").string();
  const std::string course_dir = scratch.path("c").string();
  ASSERT_EQ(course({"new", course_dir}).status, 0);
  check({
      {{"run", missing}, 2, "course run: " + missing + ": no such file or directory"},
      {{"check", missing}, 2, "course check: " + missing + ": no such file or directory"},
      {{"build", missing, "--output", scratch.path("b").string()},
       2,
       "course build: " + missing + ": no such file or directory"},
      {{"storyboard", missing, "--output", scratch.path("b.pdf").string()},
       2,
       "course storyboard: " + missing + ": no such file or directory"},
      {{"run", missing, "scenario-setup"}, 1, missing + ": cannot open the session file"},
      {{"play", missing}, 1, missing + ": cannot open the session file"},
      {{"session", "show", missing}, 1, missing},
      {{"session", "get", missing, "line_count"}, 1, missing},
      {{"session", "set", missing, "line_count=1"}, 1, missing},
      {{"session", "screenshot", missing, scratch.path("a.png").string()}, 1, missing},
      {{"session", "recover", missing}, 1, missing},
      {{"session", "new", scratch.path("s").string(), "--lesson", missing}, 1, missing},
      {{"run", course_dir, "--keys-file", missing}, 2, missing},
      {{"lesson", "build", missing, scratch.path("l").string()}, 1, missing},
      {{"picture", "convert", missing, scratch.path("p").string()}, 1, missing},
      {{"serve", "--allow-root", "--courses", missing, "--state", scratch.path("state").string()},
       1,
       missing},
  });
  EXPECT_FALSE(fs::exists(scratch.path("nonexistent")));
}

}  // namespace

// The command line of `course`: help texts and usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testsupport/course.h"

namespace {

using namespace testsupport;

// Asks for help at several levels of the command tree; each must exit 0 and print its usage on
// stdout, not stderr.
TEST(Cli, EveryCommandHasHelp) {
  const std::vector<std::vector<std::string>> asks{
      {"--help"},
      {"session", "--help"},
      {"session", "new", "--help"},
      {"session", "set", "--help"},
      {"session", "get", "--help"},
      {"session", "show", "--help"},
      {"session", "screenshot", "--help"},
      {"run", "--help"},
      {"play", "--help"},
  };
  for (const auto& args : asks) {
    SCOPED_TRACE(args.size() > 1 ? args[1] : args[0]);
    const CourseRun help = course(args);
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, so any output ahead of the usage
    // line fails.
    EXPECT_EQ(help.out.rfind("usage: course", 0), 0u) << help.out;
  }
  EXPECT_NE(course({"session", "set", "--help"}).out.find("raw:cell+OFFSET=HEX"),
            std::string::npos);
  EXPECT_NE(course({"run", "--help"}).out.find("--max-starts"), std::string::npos);
}

TEST(Cli, UsageErrorsExit2WithAHint) {
  Scratch scratch;
  const Session session(scratch);
  const std::string file = session.file().string();
  // The session's bytes before the wrong commands. They are compared after each one, so a refused
  // command line must not have changed the file, even when its first arguments were good.
  const std::string before = read_file(session.file());
  // The list mixes missing arguments, unknown names, options without their value and values that
  // do not parse. The last three use the inline form: "--json=yes" gives a value to an option that
  // takes none, and "--lesson=" gives an empty one.
  const std::vector<std::vector<std::string>> wrong{
      {},
      {"bogus"},
      {"session"},
      {"session", "bogus"},
      {"session", "new"},
      {"session", "new", file, "--lesson"},
      {"session", "new", file, "--colour"},
      {"session", "set"},
      {"session", "get", file},
      {"session", "show", file, "--xml"},
      {"session", "screenshot", file},
      {"run", file},
      {"run", file, "scenario-setup", "--keys"},
      {"run", file, "scenario-setup", "--max-starts", "many"},
      {"run", file, "scenario-setup", "--keys", "<Bogus>"},
      {"run", file, "scenario-setup", "--keys", "<ahead>ab"},
      {"run", file, "scenario-setup", "--printer", "fail:1"},
      {"run", file, "scenario-setup", "--frobnicate"},
      {"run", file, "scenario-setup", "--max-starts=many"},
      {"session", "show", file, "--json=yes"},
      {"session", "new", file, "--lesson="},
  };
  for (const auto& args : wrong) {
    std::string shown;
    for (const auto& arg : args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const CourseRun done = course(args);
    EXPECT_EQ(done.status, 2);
    EXPECT_NE(done.err.find("--help"), std::string::npos) << done.err;
    // One newline means the message and its hint to --help share a single line.
    EXPECT_EQ(std::count(done.err.begin(), done.err.end(), '\n'), 1) << done.err;
    EXPECT_EQ(read_file(session.file()), before);
  }
  // A session that names no program to play is a usage error too.
  const CourseRun play = course({"play", file});
  EXPECT_EQ(play.status, 2);
  EXPECT_NE(play.err.find("names no next_program"), std::string::npos) << play.err;
}

// --option=VALUE is --option VALUE; --version names the version.
TEST(Cli, TakesTheGnuOptionFormAndNamesItsVersion) {
  Scratch scratch;
  const std::string lesson = scratch.write("lesson.txt", lesson_file({"a"})).string();
  const std::string file = scratch.path("s").string();
  // The later commands work on the session file this one makes, so the test stops here if it
  // fails.
  ASSERT_EQ(course({"session", "new", file, "--lesson=" + lesson}).status, 0);
  EXPECT_EQ(course({"session", "get", file, "lesson"}).out, lesson + "\n");
  // Only the first "=" splits an option, so "--keys=a=b" must give the keys "a=b". The program
  // does not exist, hence status 4, but the keys are already in the session and none of them has
  // been used.
  const CourseRun run = course({"run", file, "no-such-program", "--keys=a=b", "--max-starts=1"});
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_EQ(show(file)["keyboard"]["script_left"], "a=b");
  const CourseRun version = course({"--version"});
  EXPECT_EQ(version.status, 0);
  // Only the prefix is compared, so a new version number does not break the test.
  EXPECT_EQ(version.out.rfind("course ", 0), 0u) << version.out;
}

}  // namespace

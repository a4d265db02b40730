// The one command-line parser: what it takes from a command line, and what it
// refuses with which message.
#include "course/options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

using cli::Option;
using cli::parse;
using cli::Parsed;
using cli::UsageError;

constexpr std::array options{
    Option{"--keys", "KEYS", "the keys"},
    Option{"--group", "G", "a group"},
    Option{"--json", "", "a flag"},
};

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Words = std::vector<std::string>;

TEST(Options, ReadsOptionsInOrderAndWordsAsTheyAre) {
  struct Case {
    Words args;
    Pairs options;
    Words words;
  };
  const std::vector<Case> cases{
      {{"a", "--keys", "x", "b"}, {{"--keys", "x"}}, {"a", "b"}},
      {{"--keys=x=y"}, {{"--keys", "x=y"}}, {}},
      // An empty value is a value, and does not take the next word.
      {{"--keys=", "a"}, {{"--keys", ""}}, {"a"}},
      // A value may start with "-": the option takes the next word.
      {{"--keys", "-x"}, {{"--keys", "-x"}}, {}},
      {{"--group", "b", "--json", "--group=a"},
       {{"--group", "b"}, {"--json", ""}, {"--group", "a"}},
       {}},
      // "--" ends the options: what follows is a word, whatever it looks like.
      {{"--", "-x", "--json", "--", "--help"}, {}, {"-x", "--json", "--", "--help"}},
      {{"a", "--", "--keys=1"}, {}, {"a", "--keys=1"}},
      // A lone "-" is a word.
      {{"-"}, {}, {"-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Parsed parsed = parse(options, c.args);
    EXPECT_EQ(parsed.options, c.options);
    EXPECT_EQ(parsed.words, c.words);
    EXPECT_FALSE(parsed.help);
    EXPECT_FALSE(parsed.version);
  }
}

TEST(Options, HelpAndVersionAreKnownToEveryCommand) {
  EXPECT_TRUE(parse({}, Words{"--help"}).help);
  EXPECT_TRUE(parse({}, Words{"-h"}).help);
  // Help answers a line that is wrong otherwise, but not after "--".
  EXPECT_TRUE(parse(options, Words{"--bogus", "--keys", "--help"}).help);
  EXPECT_TRUE(parse(options, Words{"--keys", "a", "-x", "--help"}).help);
  EXPECT_FALSE(parse(options, Words{"--", "--help"}).help);
  EXPECT_TRUE(parse(options, Words{"a", "--version"}).version);
}

TEST(Options, RefusesWhatTheCommandDoesNotTake) {
  const std::vector<std::pair<Words, std::string>> cases{
      {{"-x"}, "unknown option -x"},
      {{"a", "-x", "b"}, "unknown option -x"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"-abc"}, "unknown option -abc"},
      {{"--keys"}, "--keys needs a value"},
      {{"a", "--group"}, "--group needs a value"},
      {{"--json=yes"}, "--json takes no value"},
      {{"--version=2"}, "--version takes no value"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    try {
      parse(options, args);
      ADD_FAILURE() << "taken";
    } catch (const UsageError& problem) {
      EXPECT_EQ(problem.what(), message);
    }
  }
}

}  // namespace

// course lesson build: the lesson file it writes, and a source with errors,
// which is reported line by line and leaves OUT as it was.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/course.h"

namespace {

using namespace testsupport;

// The line [start] is a label and makes no record. The other three lines, the blank one included,
// each become a record, hence "3 records, 1 label".
TEST(LessonBuild, WritesTheRecordsAndCountsThem) {
  Scratch scratch;
  const auto source = scratch.write("lesson.src", "[start]\nHello, &2.\n\n>\n");
  const auto out = scratch.path("lesson.txt");
  const CourseRun built = course({"lesson", "build", source.string(), out.string()});
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.out, out.string() + ": 3 records, 1 label\n");
  EXPECT_EQ(read_file(out), lesson_file({"Hello, &2.", "", ">"}));
}

TEST(LessonBuild, ErrorsAreListedAndNothingIsWritten) {
  Scratch scratch;
  const auto source =
      scratch.write("lesson.src", "fine\n" + std::string(41, 'x') + "\n[a]\nx\n[a]\ny €\n");
  // OUT exists beforehand with known text, so the last check would notice a file that was emptied
  // or replaced.
  const auto out = scratch.write("lesson.txt", "old");
  const CourseRun built = course({"lesson", "build", source.string(), out.string()});
  EXPECT_EQ(built.status, 1);
  const std::string name = source.string();
  EXPECT_EQ(built.err, name + ":2:41: the line is longer than 40 characters (a record holds 40)\n" +
                           name + ":5:1: the label [a] is defined twice (first on line 3)\n" +
                           name +
                           ":6:3: the character \"€\" (U+20AC) has no code in code page 437\n" +
                           "course lesson build: 3 errors in " + name + "; " + out.string() +
                           " not written\n");
  EXPECT_EQ(read_file(out), "old");
}

TEST(LessonBuild, InputsThatAreNotSourcesAndUsage) {
  Scratch scratch;
  const auto out = scratch.path("lesson.txt").string();
  // A folder, a device that never ends and a path that does not exist. Reading /dev/zero to its
  // end would never return, so the refusal has to come without that.
  const std::vector<std::string> inputs{scratch.dir().string(), "/dev/zero",
                                        scratch.path("missing").string()};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const CourseRun built = course({"lesson", "build", input, out});
    EXPECT_EQ(built.status, 1);
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the command and the input path.
    EXPECT_EQ(built.err.rfind("course lesson build: " + input + ": ", 0), 0u) << built.err;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  // Usage errors exit with 2, unlike the 1 for a bad input, and their message points to --help.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"lesson"},
                                             {"lesson", "bogus"},
                                             {"lesson", "build", "a"},
                                             {"lesson", "build", "a", "b", "c"},
                                             {"lesson", "build", "a", "b", "--x"}}) {
    const CourseRun done = course(args);
    EXPECT_EQ(done.status, 2) << done.err;
    EXPECT_NE(done.err.find("--help"), std::string::npos) << done.err;
  }
  EXPECT_EQ(course({"lesson", "build", "--help"}).out.rfind("usage: course lesson build", 0), 0u);
}

}  // namespace

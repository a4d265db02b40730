// `course check` on small courses: the lesson source refused with its file and
// line, and the layout warnings of the programs printed at the lines of the
// lesson source, with exit status 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/course.h"

namespace {

using testsupport::CourseRun;
using testsupport::Scratch;

// Ends every element with a newline, the last one too, so element N - 1 of the vector is line N of
// the file. The line numbers in the expected warnings are counted that way.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

const std::vector<std::string> crossword{
    "[puzzle]", " CAT",          " A",           " R",  ">", "A small pet",
    "*CAT",     "It has wheels", "[puzzle_end]", "*CAR"};
const char* const crossword_step =
    "run = \"crossword-puzzle\"\nfirst = \"puzzle\"\nlast = \"puzzle_end\"";

const std::vector<std::string> drill{"[drill]",
                                     " Sort what the customer says.",
                                     " intro 2",
                                     " intro 3",
                                     " intro 4",
                                     " intro 5",
                                     " intro 6",
                                     " V  Vision",
                                     " S  Situation",
                                     " C  Concern",
                                     " N  Need",
                                     ">",
                                     " We cannot spend more this year.",
                                     "<",
                                     " Our plant runs two shifts.",
                                     "<",
                                     " Will &3 ask &3 and &3?",
                                     "<",
                                     " We need it by June.",
                                     "<",
                                     " Nothing is wrong.",
                                     "<",
                                     " We grow.",
                                     ">",
                                     " It is a concern.",
                                     ">",
                                     " It is a vision.",
                                     ">",
                                     " It is neither.",
                                     ">",
                                     " It is the situation.",
                                     "[drill_end]",
                                     ">"};
const char* const drill_step =
    "run = \"classification-drill\"\nfirst = \"drill\"\nlast = \"drill_end\"";

// Counts lines from 1, as the warnings do. The vector is taken by value, so the shared crossword
// and drill stay as they are for the other cases, and at() throws for a line that is not there.
std::vector<std::string> replaced(std::vector<std::string> lines, std::size_t line,
                                  const std::string& text) {
  lines.at(line - 1) = text;
  return lines;
}

// The cases fill this struct by position, so a new field belongs at the end with a default; put
// anywhere else, it would shift the values of the rows below.
struct Case {
  std::string name;
  std::vector<std::string> source;  // lesson.src
  std::string step;                 // the one [[step]] of the script
  int contact_length = 20;          // the question for scenario_3 (&3)
  int status = 0;
  std::vector<std::string> expected;         // fragments of stdout; none: stdout is empty
  std::vector<std::string> built_from = {};  // lesson.txt built from this source instead
};

std::string script(const Case& c) {
  return "title = \"Check\"\nlesson = \"lesson.txt\"\nlesson_source = \"lesson.src\"\n"
         "printer = \"file\"\n\n[[question]]\ncell = \"scenario_3\"\nask = \"Your contact\"\n"
         "default = \"Ann\"\nlength = " +
         std::to_string(c.contact_length) + "\n\n[[step]]\n" + c.step + "\n";
}

TEST(CourseCheck, RefusalsAndLayoutWarnings) {
  // Several cases come in pairs around a limit. The two-line page from row 21 is 32 characters a
  // line with a contact of 10 and ends at row 22; with 40 each line has 92 characters and folds in
  // two, so 4 lines reach row 24, past row 23. The cut introduction line has 38 characters, of
  // which the first 33 stay and "mn 33" is lost. The long clue has 42 characters against the 40 of
  // a record.
  const std::vector<Case> cases{
      {"a sound crossword", crossword, crossword_step, 20, 0, {}},
      {"a crossword answer that disagrees with the grid",
       replaced(crossword, 7, "*CAB"),
       crossword_step,
       20,
       0,
       {"lesson.src:7: warning: crossword-puzzle at ", "disagrees with the grid"}},
      {"an introduction line the drill cuts",
       replaced(drill, 3, " intro 2 runs on and on past column 33"),
       drill_step,
       20,
       0,
       {"lesson.src:3: warning: classification-drill at ", "\"mn 33\" is cut"}},
      {"a statement that fits a contact of 10 characters", drill, drill_step, 10, 0, {}},
      {"the same statement with a contact of 40 characters",
       drill,
       drill_step,
       40,
       0,
       {"lesson.src:17: warning: classification-drill at ", "&3 as 40 characters"}},
      {"a report block of an odd number of records",
       {"[report]", " Opening", " the call.", " More", ">", "[report_end]", ">"},
       "run = \"sales-call-report\"\nfirst = \"report\"\nlast = \"report_end\"",
       20,
       0,
       {"lesson.src:5: warning: sales-call-report at ", "read as the second half"}},
      {"a page that fits with a contact of 10 characters",
       crossword,
       "page = [\"&3 and &3 again.\", \"&3 and &3 again.\"]\nrow = 21",
       10,
       0,
       {}},
      {"the same page with a contact of 40 characters",
       crossword,
       "page = [\"&3 and &3 again.\", \"&3 and &3 again.\"]\nrow = 21",
       40,
       0,
       {"course.toml:12: warning: the page's text takes 4 lines from row 21 and runs past row 23",
        "&3 as 40 characters"}},
      {"a lesson source line longer than a record",
       replaced(crossword, 6, "A small pet that sleeps all day in the sun"),
       crossword_step,
       20,
       1,
       {"lesson.src:6:", "40"},
       crossword},
      {"a lesson file not built from its source",
       replaced(crossword, 7, "*DOG"),
       crossword_step,
       20,
       1,
       {"is not built from", "course lesson build"},
       crossword},
  };
  // Each case gets a fresh course folder, so no built file or session of one can reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const std::filesystem::path dir = scratch.path("course");
    std::filesystem::create_directories(dir / "pictures");
    // The source first: a lesson file built after it is not stale.
    scratch.write("course/lesson.src", joined(c.source));
    // The text that lesson.txt is built from lies outside the course folder. It may differ from
    // lesson.src, which is how a case gets a lesson file that does not match its source, or a
    // source line that the build itself would refuse.
    testsupport::Scratch build_scratch;
    const std::filesystem::path built =
        build_scratch.write("built.src", joined(c.built_from.empty() ? c.source : c.built_from));
    const CourseRun build =
        testsupport::course({"lesson", "build", built.string(), (dir / "lesson.txt").string()});
    // A failed build ends the whole test, later cases included, because the check would have no
    // lesson file to look at.
    ASSERT_EQ(build.status, 0) << build.err;
    scratch.write("course/course.toml", script(c));

    const CourseRun check = testsupport::course({"check", dir.string()});
    EXPECT_EQ(check.status, c.status) << check.out << check.err;
    // No expected fragments means nothing at all on stdout, so a stale note or an unforeseen
    // warning fails a sound case too.
    if (c.expected.empty()) {
      EXPECT_EQ(check.out, "");
    }
    // With fragments given, other output is allowed beside them, and their order is not tested.
    for (const std::string& fragment : c.expected)
      EXPECT_NE(check.out.find(fragment), std::string::npos) << fragment << "\n" << check.out;
  }
}

TEST(CourseCheck, WithoutALessonSourceAWarningNamesTheRecordAtTheScriptLine) {
  Scratch scratch;
  const std::filesystem::path dir = scratch.path("course");
  std::filesystem::create_directories(dir / "pictures");
  scratch.write("course/lesson.txt",
                testsupport::lesson_file(
                    {" CAT", " A", " R", ">", "A small pet", "*CAB", "It has wheels", "*CAR"}));
  scratch.write("course/course.toml",
                "title = \"Check\"\nlesson = \"lesson.txt\"\nprinter = \"file\"\n\n[[step]]\n"
                "run = \"crossword-puzzle\"\nfirst = 1\nlast = 8\n");
  const CourseRun check = testsupport::course({"check", dir.string()});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("course.toml:5: warning: crossword-puzzle, record 6: the answer "),
            std::string::npos)
      << check.out;
}

}  // namespace

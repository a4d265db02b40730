// The course script (course.toml) read and checked: the compiled course the
// controller drives, or the problems that refuse it, each with file, line and
// reason. docs/course-script.md is the reference of the script.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "course/course.h"

namespace controller {

struct Problem {
  std::string file;
  std::size_t line = 0;
  std::string reason;
  std::size_t column = 0;  // characters from 1; 0 where a column says nothing

  // "file:line: reason" ("file:line:column: reason" with a column), or
  // "file: reason" for the file as a whole (line 0)
  std::string text() const;
};

// The lesson text as the checks see it: the records of the lesson file and,
// with a lesson source, where each record and label stands in it.
struct LessonInfo {
  std::string file;                       // the lesson file, as messages name it
  std::vector<std::string> records;       // record n is records[n - 1]
  std::string source_file;                // "" without a lesson source
  std::vector<std::size_t> source_lines;  // the source line of record n is source_lines[n - 1]
  std::map<std::string, std::size_t, std::less<>> labels;  // name -> record number
  bool source_broken = false;                              // the lesson source does not build
};

// A built file whose source stood in for it (BuiltFiles::from_sources): it
// is missing, or older than its source.
struct FromSource {
  std::string built;   // the built file, as messages name it
  std::string source;  // its source
  bool stale = false;  // the built file is there, older than its source
};

// A cell a step names as one of the learner's results (`results`).
struct Result {
  std::string cell;    // its name, as the script gives it: status_table[12], saved_answer[1]
  std::size_t at = 0;  // its absolute offset in the block image
  CellType type = CellType::number;
  std::string label;  // what a trainer reads for it ("Quiz"); the cell's name when none is given
  // What each value of a number cell means ("passed (at most one wrong)"),
  // by value; a value not listed is shown as the number.
  std::vector<std::pair<long long, std::string>> meanings;
};

// What makes a finished course passed (`passing`): the value the learner's
// result holds at the end, against a bound. A course without one is only
// completed.
struct Passing {
  std::string result;  // a number cell a step names in its results: status_table[12]
  enum class Test { equals, at_least, at_most };
  Test test = Test::equals;
  long long value = 0;
  bool passes(long long result_value) const {
    return test == Test::equals     ? result_value == value
           : test == Test::at_least ? result_value >= value
                                    : result_value <= value;
  }
};

// What the finished course scores (`score`): one point for each named
// number result whose value at the end meets the test, out of as many points
// as results are named.
struct Scoring {
  std::vector<std::string> results;  // number cells steps name in their results
  Passing test;                      // its result is unused: each of `results` is tested
};

struct CheckedScript {
  std::string script_file;        // course.toml, as messages name it
  Course course;                  // complete only when problems is empty
  std::vector<Problem> problems;  // empty: the course is sound
  LessonInfo lesson;
  std::string printer = "pdf";          // the script's printer: pdf, file or a destination
  std::vector<std::size_t> step_lines;  // the script line of each compiled step; 0 for the
                                        // steps the controller adds (title, questions, setup)
  std::vector<std::vector<Result>> step_results;  // the results each compiled step names
  std::optional<Passing> passing;                 // none: the course is only completed
  std::optional<Scoring> scoring;                 // none: the course has no score
  std::vector<FromSource> from_sources;           // empty: the built files are all there and fresh
  std::vector<Problem> warnings;                  // found while reading: course check prints them
  // The size in pixels (width, height) of each picture file the checks read,
  // by its name in the picture folder.
  std::map<std::string, std::pair<int, int>, std::less<>> picture_sizes;
  // The files as the script names them, relative to the course folder.
  std::string lesson_name;
  std::string lesson_source_name;  // "" without a lesson source
  std::string pictures_name = "pictures";
  // What a trainer reads for each compiled step: its `title`, else its id,
  // else what the step is ("Title page", "Questions", "Page", "crossword-puzzle").
  std::vector<std::string> step_titles;
};

// The files a build makes from a course's sources, as the checks take them.
enum class BuiltFiles {
  required,      // the lesson file and every picture file must be there: a course to take
  from_sources,  // where one is missing or older than its source, the source stands in for
                 // it: the lesson source for the lesson file, NAME.png (STEM.png for STEM.scr)
                 // for the picture file NAME
};

// Reads and checks COURSE_DIR/course.toml and everything it names. Paths in
// messages start with course_dir as given. With a `lesson_index` file a
// lesson source is read only when its lesson file or it changed since the
// last check that kept its labels there (lesson_index.h).
CheckedScript load_script(const std::filesystem::path& course_dir,
                          BuiltFiles built = BuiltFiles::required,
                          const std::filesystem::path& lesson_index = {});

}  // namespace controller

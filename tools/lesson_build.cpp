// course lesson build SRC OUT: a lesson source becomes the lesson file.
#include <iostream>

#include "course/files.h"
#include "course/lesson_source.h"
#include "tools/commands.h"

namespace tools {

// The source is read completely before anything is written, so a source with errors leaves OUT
// untouched.
int lesson_build(Args args) {
  const std::vector<std::string> paths = read_words(args);
  if (paths.size() < 2) usage_error("needs SRC and OUT");
  if (paths.size() > 2) usage_error("takes SRC and OUT only");
  authoring::LessonSource source;
  // Source problems are printed one a line, then summed up in the thrown error, as in "2 errors in
  // a; b not written". Other failures, such as an unreadable file, carry just their own message.
  try {
    source = authoring::read_lesson_source(paths[0]);
  } catch (const authoring::SourceError& problems) {
    for (const authoring::SourceProblem& problem : problems.problems())
      std::cerr << problem.text() << '\n';
    const std::size_t count = problems.problems().size();
    throw CommandError(exit_failure, std::to_string(count) + (count == 1 ? " error" : " errors") +
                                         " in " + paths[0] + "; " + paths[1] + " not written");
  } catch (const std::exception& problem) {
    throw CommandError(exit_failure, problem.what());
  }
  // Reached only with a complete LessonSource; a failed write ends the command before the summary
  // below is printed.
  try {
    authoring::write_output_file(paths[1], source.lesson_file());
  } catch (const std::exception& problem) {
    throw CommandError(exit_failure, problem.what());
  }
  const std::size_t count = source.records.size();
  std::cout << paths[1] << ": " << count << (count == 1 ? " record" : " records") << ", "
            << source.labels.size() << (source.labels.size() == 1 ? " label" : " labels") << '\n';
  return exit_ok;
}

}  // namespace tools

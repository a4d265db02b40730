// The warning passes of `course check`. A pass looks at a course that the
// controller accepts (course.steps, step_lines, lesson) and reports what an
// author would want to know, as Problem{file, line, reason}.
#include "tools/course_check.h"

namespace tools {

std::vector<controller::Problem> course_warnings(const controller::CheckedScript& course) {
  std::vector<controller::Problem> warnings;
  (void)course;  // the layout passes of the lesson programs go here
  return warnings;
}

}  // namespace tools

// course check: the checks of a course and the warning passes over it.
#pragma once

#include <vector>

#include "course/script.h"

namespace tools {

// The warnings of the passes that look at a sound course beyond what the
// controller refuses (the layout of the lesson texts in each program):
// each pass adds its warnings with the file and line they are about.
std::vector<controller::Problem> course_warnings(const controller::CheckedScript& course);

}  // namespace tools

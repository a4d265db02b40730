// The warning pass over the waits a course hands back to the controller.
#pragma once

#include <vector>

#include "course/script.h"

namespace tools {

// Adds a warning for each program run whose exit_wait has no exit_prompt (a
// wait with nothing on the screen) or a prompt that is only a symbol or a
// lone letter ("»", "Q").
void check_waits(const controller::CheckedScript& checked,
                 std::vector<controller::Problem>& warnings);

}  // namespace tools

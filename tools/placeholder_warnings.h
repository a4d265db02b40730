// The warning pass over the placeholders of a course: a placeholder shown
// before any step sets its text.
#pragma once

#include <vector>

#include "course/script.h"

namespace tools {

// Follows the steps in script order: scenario-setup sets &2 to &8 from the
// scenario cells the questions ask (&6 and &7 always), a step's subst
// presets set theirs, text-entry sets &8 on for its fields, face-selection
// &6 and &7, visit-counter &6. A placeholder of a controller page, or of the
// records of a program that fills them (dialogue-review,
// classification-drill, face-selection), that no step before has set shows
// as an empty text: each is warned about once.
void check_placeholders(const controller::CheckedScript& checked,
                        std::vector<controller::Problem>& warnings);

}  // namespace tools

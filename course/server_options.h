// The options of `course serve` and `course learner`: the server's executable
// reads its command line with them, and `course` knows them for its
// completion and its manual page.
#pragma once

#include <span>
#include <string_view>

#include "course/options.h"

namespace cli {

extern const Options serve_options;
extern const Options learner_options;
// The actions of `course learner` (add, remove, ...).
extern const std::span<const std::string_view> learner_actions;

}  // namespace cli

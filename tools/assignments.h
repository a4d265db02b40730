// The assignments of `course session set`: NAME=VALUE for cells, array
// elements, byte areas, raw block bytes, settings and the screen.
#pragma once

#include <string_view>

#include "platform/session.h"

namespace tools {

// Applies one assignment to the session; a NameError says what is wrong, and
// the session may then be half changed (the caller does not save it).
void apply_assignment(platform::Session& session, std::string_view assignment);

}  // namespace tools

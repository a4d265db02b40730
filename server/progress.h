// What the server records of a learner's course after each hand-over: the
// step reached, the results, whether it is finished and where the report is,
// read from the learner's session file.
#pragma once

#include <filesystem>

#include "server/app.h"
#include "server/state.h"

namespace server {

namespace xapi {
struct Place;
}

// `place`, when given, is also told the step's id and title and the
// answers the learner typed.
void read_progress(const std::filesystem::path& session, const Course& course, Progress& progress,
                   xapi::Place* place = nullptr);

}  // namespace server

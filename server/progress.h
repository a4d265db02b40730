// What the server records of a learner's course after each hand-over: the
// step reached, the results, whether it is finished and where the report is,
// read from the learner's session file.
#pragma once

#include <filesystem>

#include "server/app.h"
#include "server/state.h"

namespace server {

void read_progress(const std::filesystem::path& session, const Course& course, Progress& progress);

}  // namespace server

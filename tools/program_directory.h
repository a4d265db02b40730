// Where the programs of a run come from. Never from the session: a session
// file made elsewhere could otherwise name any folder and have its programs
// run. The runner starts them from the folder that belongs to this `course`
// (libexec/course/ of an install, the folder of `course` itself in a build)
// or from the folder named with --programs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/session.h"

namespace tools {

// The folder of this `course` executable's programs.
std::filesystem::path own_program_directory();

// The folder named with --programs: absolute and normalised; a usage error
// when it is not a folder.
std::filesystem::path named_program_directory(std::string_view dir);

// Records `dir` as the session's program directory. A session that named
// another folder is told so once, on stderr after `command`'s name; true when
// the session changed.
bool settle_program_directory(platform::Session& session, const std::filesystem::path& dir,
                              std::string_view command);

}  // namespace tools

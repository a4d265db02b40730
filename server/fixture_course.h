// The small course the server's tests and its load benchmark play: a folder
// that names one lesson program and the fields of a new session, played
// through a stand-in for `course` that makes the learner's session on first
// use and then runs `course play SESSION PROGRAM --display stream`, so that
// the server's side is measured and tested on its own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace server::testing {

// text-entry on the graphics screen: it draws a field, takes keys up to
// Enter and ends. Its fields, as `course session set` takes them.
const std::vector<std::string>& field_course_fields();

// Makes COURSES/fixture (titled "The field course") and the stand-in for
// `course` (an executable file at `stand_in`) that plays it with `course`.
void write_field_course(const std::filesystem::path& courses, const std::filesystem::path& stand_in,
                        const std::filesystem::path& course);

}  // namespace server::testing

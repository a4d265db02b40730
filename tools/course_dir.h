// Taking a course from its folder: `course run COURSE_DIR` and `course play
// COURSE_DIR` check the course script, find or create the learner's session,
// write the compiled course beside it and start course-controller there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "course/script.h"
#include "tools/command.h"

namespace tools {

struct CourseOptions {
  std::optional<std::string> session;  // --session PATH
  std::optional<std::string> learner;  // --learner NAME
};

// Reads --session and --learner; false for any other option.
bool read_course_option(CourseOptions& options, const std::string& arg, const OptionValue& value);

// True when `path` is a course folder (a folder, not a session file).
bool is_course_dir(const std::string& path);

// A command line's words after its options, when they name a course folder
// alone: that folder and the learner's session of it (course_session_path).
// Nothing when the first word is no course folder; a usage error for a
// course folder with a PROGRAM, or --session or --learner without a course
// folder.
struct CourseTarget {
  std::string course_dir;
  std::string file;
};
std::optional<CourseTarget> read_course_target(const std::vector<std::string>& positional,
                                               const CourseOptions& options);

// The learner's session: --session, or
// $XDG_STATE_HOME/course/<course>/<learner>.session (default
// ~/.local/state; default learner: the user's name). Creates its folder.
std::filesystem::path course_session_path(const std::string& course_dir,
                                          const CourseOptions& options);

// The course checked and compiled as `course run` takes it: from the folder
// itself when every built file is there and not older than its source, else
// from its build in the user's cache (authoring::cache_folder), made afresh;
// the author's folder is never written. Every problem is a CommandError with
// file:line: reason lines.
controller::CheckedScript checked_course(const std::string& course_dir);

// Checks the course (every problem is a CommandError with file:line:
// reason lines), creates the session when it is new, writes the compiled
// course beside it and points the session at it, with the course's lesson
// file and, unless a --printer is given, its printer. Call it with the
// session locked.
void prepare_course_session(const std::string& course_dir, const std::filesystem::path& session,
                            bool printer_given);

// What a learner is told when `course play` of a course ends: where the
// report is, or how to take the course up again.
std::string course_end_message(const std::string& course_dir, const std::filesystem::path& session,
                               const CourseOptions& options);

// The keys of a key file for --keys-file: the notation of --keys; line ends
// are not keys and a line that begins with "#" is a comment.
std::string read_keys_file(const std::string& path);

// Puts keys in that notation into the session's key script; a usage error
// names `option` when they are not keys or more than a session keeps.
void set_key_script(platform::Session& session, const std::string& keys, std::string_view option);

}  // namespace tools

// The server's state folder and the courses it offers. The state folder holds
// the database and, under learners/, one folder a learner named by the id the
// server gave them, with one session file a course: nothing a request names
// ever becomes part of a path.
//
//   STATE/course.db
//   STATE/learners/<learner id>/<session id>.session   (and its .pdf report)
//   STATE/removed/<learner id>-<name>/                  a removed learner's files
//   STATE/serve.lock                                    held by the running server
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "course/script.h"

namespace server {

// A cell a step of the course names as one of the learner's results.
struct ResultCell {
  std::string name;    // as the script names it: status_table[12], saved_answer[1]
  std::size_t at = 0;  // its offset in the block image
  bool text = false;   // a string cell (else a number cell)
  std::string label;   // what a trainer reads for it: "Quiz"
  std::vector<std::pair<long long, std::string>> meanings;  // a value and what it means
};

struct Course {
  std::string name;  // the folder's name, shown to learners
  std::filesystem::path folder;
  std::string title;  // the script's title, or the name
  // The results each step of the compiled course names (none when its
  // script has problems).
  std::vector<std::vector<ResultCell>> step_results;
  std::vector<std::string> step_titles;  // what a trainer reads for each step
  // The scenario cells the learner's questions fill (1 to 9): answers the
  // learner typed, where the other scenario cells are the course's own.
  std::vector<int> asked_cells;
  std::size_t questions_step = 0;  // the step that asks them, from 1; 0 for none
  // What passes the finished course; none: it is only completed.
  std::optional<controller::Passing> passing;
  std::optional<controller::Scoring> scoring;  // what the finished course scores, if anything
};

// The course folders in DIR (each a folder with a course.toml), by name.
std::vector<Course> find_courses(const std::filesystem::path& dir);
const Course* course_named(const std::vector<Course>& courses, std::string_view name);

class StateFolder {
 public:
  // Makes the folder (mode 0700) when it is not there.
  explicit StateFolder(std::filesystem::path root);
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path database() const { return root_ / "course.db"; }
  // The learner's folder (made 0700 when missing) and the session of a course.
  std::filesystem::path learner_folder(std::int64_t learner_id) const;
  // Makes every file under the folder its owner's only (an older server's
  // reports were readable by others); links are left alone.
  void make_files_private() const;
  // Where a removed learner's files go: STATE/removed/<id>-<name>.
  std::filesystem::path removed_folder(std::int64_t learner_id, std::string_view name) const;
  // The highest learner id the folder has files of (0 when none).
  std::int64_t highest_id_used() const;
  // session_id is one the server assigned (letters and digits only); the
  // session and its report are regular files or not there (else it throws).
  std::filesystem::path session(std::int64_t learner_id, std::string_view session_id) const;

 private:
  std::filesystem::path root_;
};

}  // namespace server

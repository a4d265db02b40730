/*
 * Finds the courses on offer and keeps the folder that holds the server's data. find_courses()
 * reads each course folder once into a Course value, with its title, result cells and scoring
 * taken from the script. StateFolder creates its folders as they are needed and turns learner and
 * session ids into paths. Folders and session files are checked without following symbolic links,
 * and modes are tightened to the owner's only.
 */
#include "server/state.h"

#include <sys/stat.h>
#include <toml++/toml.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "course/script.h"
#include "course/toml_text.h"

namespace server {

namespace {

// A folder of the state folder: made when missing, never a symbolic link
// planted in its place.
void make_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // symlink_status looks at the entry itself, so a link to a folder is not taken for a folder. It
  // also overwrites the error of the creation: what stands there now decides.
  const auto status = std::filesystem::symlink_status(folder, error);
  if (error || status.type() != std::filesystem::file_type::directory)
    throw std::runtime_error((status.type() == std::filesystem::file_type::symlink
                                  ? "a symbolic link is in place of "
                                  : "cannot make the folder ") +
                             folder.string() + (error ? ": " + error.message() : ""));
  // Done on every call, so a folder that already stood there with wider rights is narrowed too.
  // chmod follows links, which is why the type is checked first.
  chmod(folder.c_str(), 0700);
}

// The learner id at the start of a folder's name ("12", "12-ann"), or 0.
std::int64_t leading_id(const std::string& name) {
  std::int64_t id = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') break;
    // Checked before the multiplication, so the number stays near 10^13 at most and cannot
    // overflow. "12-ann" goes 1, 12 and stops at the dash; "ann" gives 0.
    if (id > 1'000'000'000'000) return 0;
    id = id * 10 + (c - '0');
  }
  return id;
}

// The title of a course script; the course's own checks come when it runs.
std::string script_title(const std::filesystem::path& script) {
  std::error_code error;
  const auto size = std::filesystem::file_size(script, error);
  // A script over 1 MiB or of unknown size is not parsed for a title; find_courses() then shows
  // the folder's name.
  if (error || size > 1024 * 1024) return "";
  try {
    const toml::table table = controller::parse_toml_file(script.string());
    // A title that is missing or is not a string gives "" as well.
    return table["title"].value_or(std::string());
  } catch (const toml::parse_error&) {
    return "";
  }
}

// The results the course's steps name, from its checked script, of a built
// course or of its sources as they stand. A script with problems names none:
// `course play` refuses it with its reasons.
void read_course_results(Course& course) {
  const controller::CheckedScript script =
      controller::load_script(course.folder, controller::BuiltFiles::from_sources);
  // The course stays in the list, with its result fields empty.
  if (!script.problems.empty()) return;
  for (const auto& step : script.step_results) {
    std::vector<ResultCell> cells;
    for (const controller::Result& result : step)
      cells.push_back(ResultCell{result.cell, result.at,
                                 result.type == controller::CellType::string, result.label,
                                 result.meanings});
    course.step_results.push_back(std::move(cells));
  }
  course.step_titles = script.step_titles;
  course.scoring = script.scoring;
  course.passing = script.passing;
  for (const controller::Question& question : script.course.questions)
    course.asked_cells.push_back(question.cell);
  // Steps count from 1 here, so the third step, index 2, is stored as 3 and 0 stays free for
  // "none". With several question steps the last one counts.
  for (std::size_t step = 0; step < script.course.steps.size(); ++step)
    if (script.course.steps[step].kind == controller::StepKind::questions)
      course.questions_step = step + 1;
}

}  // namespace

std::vector<Course> find_courses(const std::filesystem::path& dir) {
  std::vector<Course> courses;
  std::error_code error;
  // When the folder cannot be opened, the iterator starts at its end and the loop is skipped; the
  // check after the loop then throws.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (!entry.is_directory() || !std::filesystem::is_regular_file(entry.path() / "course.toml"))
      continue;
    Course course;
    course.name = entry.path().filename().string();
    // Made absolute so that a later change of the working directory does not matter.
    course.folder = std::filesystem::absolute(entry.path());
    course.title = script_title(entry.path() / "course.toml");
    if (course.title.empty()) course.title = course.name;
    read_course_results(course);
    courses.push_back(std::move(course));
  }
  if (error) throw std::runtime_error("cannot read the courses folder " + dir.string());
  // A directory is listed in no particular order; sorting gives the same list each time.
  std::sort(courses.begin(), courses.end(),
            [](const Course& a, const Course& b) { return a.name < b.name; });
  return courses;
}

// The pointer is into the caller's vector and holds only while that vector lives and is not
// changed. Null means no course has exactly this name.
const Course* course_named(const std::vector<Course>& courses, std::string_view name) {
  for (const Course& course : courses)
    if (course.name == name) return &course;
  return nullptr;
}

StateFolder::StateFolder(std::filesystem::path root) : root_(std::filesystem::absolute(root)) {
  make_private_folder(root_);
  make_private_folder(root_ / "learners");
  // Every file of the folder is its owner's only, also those an older
  // server made readable by others.
  for (const char* name : {"course.db", "course.db-wal", "course.db-shm"}) {
    const auto file = root_ / name;
    // A missing file is passed over, and so is a link, whose target chmod would otherwise change.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file)))
      chmod(file.c_str(), 0600);
  }
}

void StateFolder::make_files_private() const {
  std::error_code error;
  // The walk does not enter linked folders. The first error ends it without a report, leaving the
  // remaining files as they were.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const auto status = it->symlink_status(error);
    // Only files with some right for group or others are changed: 0640 leaves 0040 under the mask
    // and is set to 0600, while 0600 leaves nothing and is skipped.
    if (status.type() == std::filesystem::file_type::regular &&
        (status.permissions() &
         (std::filesystem::perms::group_all | std::filesystem::perms::others_all)) !=
            std::filesystem::perms::none)
      chmod(it->path().c_str(), 0600);
  }
}

// Only the parent folder is made; the returned path itself is not created. The id comes first in
// the name so that highest_id_used() can read it back from "12-ann".
std::filesystem::path StateFolder::removed_folder(std::int64_t learner_id,
                                                  std::string_view name) const {
  make_private_folder(root_ / "removed");
  return root_ / "removed" / (std::to_string(learner_id) + "-" + std::string(name));
}

// Removed learners count as well, so an id whose files have moved is still seen: learners/3 and
// removed/12-ann give 12. A folder that cannot be opened adds nothing.
std::int64_t StateFolder::highest_id_used() const {
  std::int64_t highest = 0;
  for (const char* folder : {"learners", "removed"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root_ / folder, error))
      highest = std::max(highest, leading_id(entry.path().filename().string()));
  }
  return highest;
}

// Although const, it touches the disk: asking for the path makes the folder, and it throws when
// that fails.
std::filesystem::path StateFolder::learner_folder(std::int64_t learner_id) const {
  const auto folder = root_ / "learners" / std::to_string(learner_id);
  make_private_folder(folder);
  return folder;
}

std::filesystem::path StateFolder::session(std::int64_t learner_id,
                                           std::string_view session_id) const {
  // all_of is true for an empty range, so the empty id needs its own test. Capitals, dots and
  // slashes are refused before the id becomes part of a path.
  const bool plain =
      !session_id.empty() && std::all_of(session_id.begin(), session_id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      });
  if (!plain) throw std::runtime_error("bad session id");
  const auto file = learner_folder(learner_id) / (std::string(session_id) + ".session");
  // A session is a regular file the server made: a link planted in its place
  // (to another learner's session, say) is refused, not followed.
  for (const auto& path : {file, std::filesystem::path(file).replace_extension(".pdf")}) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    // An entry that is not there is fine, as for a new session. A status that could not be read is
    // neither of the two types and is refused too.
    if (status.type() != std::filesystem::file_type::not_found &&
        status.type() != std::filesystem::file_type::regular)
      throw std::runtime_error(path.string() + " is not a regular file");
  }
  return file;
}

}  // namespace server

#include "server/app.h"

#include <ctime>

namespace server {

namespace {

Progress progress_of(const Row& row) {
  Progress p;
  p.course = as_text(row.at(0));
  p.session_id = as_text(row.at(1));
  p.step = as_text(row.at(2));
  p.results = as_text(row.at(3));
  p.report = as_text(row.at(4));
  p.finished = as_int(row.at(5)) != 0;
  p.updated = as_int(row.at(6));
  return p;
}

constexpr std::string_view progress_columns =
    "course, session_id, step, results, report, finished, updated";

}  // namespace

App::App(Options options)
    : options_(std::move(options)),
      state_(options_.state),
      db_(state_.database()),
      accounts_(db_),
      courses_(find_courses(options_.courses)) {}

void App::reload(Options options) {
  std::vector<Course> courses = find_courses(options.courses);
  options.state = options_.state;
  later_options_.push_back(std::move(options));
  later_courses_.push_back(std::move(courses));
  options_now_.store(&later_options_.back());
  courses_now_.store(&later_courses_.back());
}

Progress App::progress(std::int64_t learner_id, const Course& course) {
  const std::string select = "SELECT " + std::string(progress_columns) +
                             " FROM progress WHERE learner_id = ? AND course = ?";
  auto rows = db_.query(select, {learner_id, course.name});
  if (rows.empty()) {
    db_.transaction([&] {
      // The session's id: the next number among this learner's sessions.
      const auto count =
          db_.query("SELECT COUNT(*) FROM progress WHERE learner_id = ?", {learner_id});
      const std::string id = "s" + std::to_string(as_int(count.at(0).at(0)) + 1);
      db_.query(
          "INSERT INTO progress (learner_id, course, session_id, updated) VALUES (?, ?, ?, ?)",
          {learner_id, course.name, id, static_cast<std::int64_t>(std::time(nullptr))});
    });
    rows = db_.query(select, {learner_id, course.name});
  }
  return progress_of(rows.at(0));
}

std::vector<Progress> App::all_progress(std::int64_t learner_id) {
  std::vector<Progress> list;
  for (const Row& row : db_.query("SELECT " + std::string(progress_columns) +
                                      " FROM progress WHERE learner_id = ? ORDER BY course",
                                  {learner_id}))
    list.push_back(progress_of(row));
  return list;
}

void App::save_progress(std::int64_t learner_id, const Progress& p) {
  db_.query(
      "UPDATE progress SET step = ?, results = ?, report = ?, finished = ?, updated = ? "
      "WHERE learner_id = ? AND course = ?",
      {p.step, p.results, p.report, std::int64_t{p.finished ? 1 : 0},
       static_cast<std::int64_t>(std::time(nullptr)), learner_id, p.course});
}

std::filesystem::path App::session_file(std::int64_t learner_id, const Progress& progress) const {
  return state_.session(learner_id, progress.session_id);
}

}  // namespace server

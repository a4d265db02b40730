/*
 * Keeps each learner's place in a course as a row of the progress table, and holds the settings
 * and courses that requests share. The functions that take a Database work on the caller's
 * connection; App's methods use its own. Saving and adding time are plain UPDATEs, so progress_in
 * has to have made the row first. A reload publishes new settings and courses through atomic
 * pointers and keeps the old ones alive.
 */
#include "server/app.h"

#include <ctime>

namespace server {

namespace {

// Reads by position, so the order must match progress_columns, from course at 0 to problem at 11;
// a column added there needs its index here.
Progress progress_of(const Row& row) {
  Progress p;
  p.course = as_text(row.at(0));
  p.session_id = as_text(row.at(1));
  p.step = as_text(row.at(2));
  p.results = as_text(row.at(3));
  p.report = as_text(row.at(4));
  p.finished = as_int(row.at(5)) != 0;
  p.updated = as_int(row.at(6));
  p.step_number = static_cast<int>(as_int(row.at(7)));
  p.steps = static_cast<int>(as_int(row.at(8)));
  p.started = as_int(row.at(9));
  p.seconds = as_int(row.at(10));
  p.problem = as_text(row.at(11));
  return p;
}

constexpr std::string_view progress_columns =
    "course, session_id, step, results, report, finished, updated, step_number, steps, started, "
    "seconds, problem";

}  // namespace

// Members are built in the order App declares them, whatever the order here. It matters:
// database() reads options_ and state_, and each Accounts keeps a reference to the Database before
// it.
App::App(Options options)
    : options_(std::move(options)),
      state_(options_.state),
      db_(database()),
      accounts_(db_),
      sign_in_db_(database()),
      sign_in_accounts_(sign_in_db_),
      lti_keys_(state_.root() / "lti-key.pem"),
      courses_(find_courses(options_.courses)) {
  // A server that platforms launch has its key from the start (a damaged
  // key file stops it here, not at a learner's launch).
  if (!options_.lti_platforms.empty()) lti_keys_.tool_key();
}

void App::reload(Options options) {
  // Done before anything is changed, so if the search throws, the settings in force stay.
  std::vector<Course> courses = find_courses(options.courses);
  options.state = options_.state;
  options.database = options_.database;  // its connections are open
  // A std::list does not move its elements as it grows, so references that options() and courses()
  // handed out earlier stay valid; a vector could move them.
  later_options_.push_back(std::move(options));
  later_courses_.push_back(std::move(courses));
  // Stored last, once both new elements are in their lists, so a reader never follows a pointer to
  // something half made.
  options_now_.store(&later_options_.back());
  courses_now_.store(&later_courses_.back());
}

Progress progress_in(Database& db, std::int64_t learner_id, const Course& course) {
  const std::string select = "SELECT " + std::string(progress_columns) +
                             " FROM progress WHERE learner_id = ? AND course = ?";
  auto rows = db.query(select, {learner_id, course.name});
  if (rows.empty()) {
    db.transaction([&] {
      // The session's id: the next number among this learner's sessions.
      const auto count =
          db.query("SELECT COUNT(*) FROM progress WHERE learner_id = ?", {learner_id});
      // A learner with two progress rows gets "s3". Ids need to differ only within one learner, as
      // session files are found by learner and id together.
      const std::string id = "s" + std::to_string(as_int(count.at(0).at(0)) + 1);
      const auto now = static_cast<std::int64_t>(std::time(nullptr));
      db.query(
          "INSERT INTO progress (learner_id, course, session_id, updated, started) "
          "VALUES (?, ?, ?, ?, ?)",
          {learner_id, course.name, id, now, now});
    });
    // Read back instead of built from the values above, so the columns the insert leaves out carry
    // the table's defaults.
    rows = db.query(select, {learner_id, course.name});
  }
  return progress_of(rows.at(0));
}

Progress App::progress(std::int64_t learner_id, const Course& course) {
  return progress_in(db_, learner_id, course);
}

std::vector<Progress> progress_of_learner(Database& db, std::int64_t learner_id) {
  std::vector<Progress> list;
  for (const Row& row : db.query("SELECT " + std::string(progress_columns) +
                                     " FROM progress WHERE learner_id = ? ORDER BY course",
                                 {learner_id}))
    list.push_back(progress_of(row));
  return list;
}

std::vector<Progress> App::all_progress(std::int64_t learner_id) {
  return progress_of_learner(db_, learner_id);
}

// Leaves session_id, started and seconds alone, so saving a Progress read earlier does not undo a
// new session or added time. The time of saving is written, not p.updated; without a matching row
// nothing changes.
void save_progress_in(Database& db, std::int64_t learner_id, const Progress& p) {
  db.query(
      "UPDATE progress SET step = ?, results = ?, report = ?, finished = ?, updated = ?, "
      "step_number = ?, steps = ?, problem = ? WHERE learner_id = ? AND course = ?",
      {p.step, p.results, p.report, std::int64_t{p.finished ? 1 : 0},
       static_cast<std::int64_t>(std::time(nullptr)), std::int64_t{p.step_number},
       std::int64_t{p.steps}, p.problem, learner_id, p.course});
}

void App::save_progress(std::int64_t learner_id, const Progress& p) {
  save_progress_in(db_, learner_id, p);
}

void add_time_in(Database& db, std::int64_t learner_id, const std::string& course,
                 std::int64_t seconds) {
  // The total can only grow: a clock set back gives a negative span, which is dropped.
  if (seconds <= 0) return;
  // Added within the statement, so two connections adding at once do not overwrite each other's
  // total.
  db.query("UPDATE progress SET seconds = seconds + ? WHERE learner_id = ? AND course = ?",
           {seconds, learner_id, course});
}

void App::add_time(std::int64_t learner_id, const std::string& course, std::int64_t seconds) {
  add_time_in(db_, learner_id, course, seconds);
}

std::filesystem::path App::session_file(std::int64_t learner_id, const Progress& progress) const {
  return state_.session(learner_id, progress.session_id);
}

void App::start_again(std::int64_t learner_id, const std::string& course, bool forget) {
  // A session id no session of the learner's had: the number of the
  // learner's courses and the time.
  const auto count = db_.query("SELECT COUNT(*) FROM progress WHERE learner_id = ?", {learner_id});
  const std::string base = "s" + std::to_string(as_int(count.at(0).at(0)) + 1) + "r" +
                           std::to_string(static_cast<std::int64_t>(std::time(nullptr)));
  // One progress row at time 1700000000 gives "s2r1700000000"; if a session file of that name
  // exists, "n1" is appended, then "n2", until one is free.
  std::string id = base;
  for (int again = 1; std::filesystem::exists(state_.session(learner_id, id)); ++again)
    id = base + "n" + std::to_string(again);
  // Changing session_id is what parts the learner from the old session: session_file follows the
  // new id, and the old file is left in place.
  if (forget)
    db_.query(
        "UPDATE progress SET session_id = ?, step = '', results = '{}', report = '', finished = 0, "
        "step_number = 0, started = ?, seconds = 0, updated = ? WHERE learner_id = ? AND course = "
        "?",
        {id, static_cast<std::int64_t>(std::time(nullptr)),
         static_cast<std::int64_t>(std::time(nullptr)), learner_id, course});
  else
    db_.query(
        "UPDATE progress SET session_id = ?, step = '', results = '{}', report = '', finished = 0, "
        "step_number = 0, updated = ? WHERE learner_id = ? AND course = ?",
        {id, static_cast<std::int64_t>(std::time(nullptr)), learner_id, course});
}

}  // namespace server

/*
 * Compares a learner's present place and progress with what the xapi_run row says was already
 * told, and queues a statement for each difference. answers_of reads the typed texts out of a
 * block; record takes such texts in its Place, gathers events in telling order, enqueues them and
 * writes the row back. Queue entries without the row would be repeated by the next call, and the
 * row without them would lose statements.
 */
#include "server/xapi_recorder.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <vector>

#include "frame/block.h"
#include "platform/cp437.h"
#include "server/outbox.h"
#include "server/xapi_sender.h"
#include "server/xapi_statement.h"

namespace server::xapi {

namespace {

void add_array(const frame::Block& block, const frame::CellArray<frame::StrCell>& cells,
               Answers& answers) {
  for (int i = 0; i < cells.count; ++i) {
    std::string text = platform::cp437_to_utf8(block.str(cells[i]));
    // The key keeps the array index, so a blank entry leaves a gap: texts in entries 0 and 2 give
    // name[0] and name[2].
    if (!text.empty()) answers[std::string(cells.name) + "[" + std::to_string(i) + "]"] = text;
  }
}

// The result the course names as passing it, from the progress's results.
bool passed(const Course& course, const Progress& progress) {
  // Bad text parses to a discarded value, not an exception, so unreadable, missing or non-integer
  // results count as not passed. The caller must have checked that course.passing is set.
  const auto results = nlohmann::json::parse(progress.results, nullptr, false);
  if (!results.is_object() || !results.contains(course.passing->result)) return false;
  const auto& value = results.at(course.passing->result);
  return value.is_number_integer() && course.passing->passes(value.get<long long>());
}

}  // namespace

Answers answers_of(const frame::Block& block, const Course& course) {
  Answers answers;
  namespace cells = frame::cells;
  const std::array scenario{cells::scenario_1, cells::scenario_2, cells::scenario_3,
                            cells::scenario_4, cells::scenario_5, cells::scenario_6,
                            cells::scenario_7, cells::scenario_8, cells::scenario_9};
  for (const int cell : course.asked_cells) {
    // Cells count from 1: cell 3 reads scenario[2] and is keyed scenario_3, with the prefix that
    // record looks for.
    if (cell < 1 || cell > static_cast<int>(scenario.size())) continue;
    std::string text =
        platform::cp437_to_utf8(block.str(scenario[static_cast<std::size_t>(cell - 1)]));
    if (!text.empty()) answers["scenario_" + std::to_string(cell)] = text;
  }
  add_array(block, cells::saved_answer, answers);
  add_array(block, cells::answer_line, answers);
  return answers;
}

std::string stream_of(std::int64_t learner_id) {
  return "xapi learner " + std::to_string(learner_id);
}

int record(Database& db, const XapiConfig& lrs, const std::string& origin, std::int64_t learner_id,
           const std::string& learner_name, const Course& course, const Progress& progress,
           const Place& place) {
  const auto told = db.query(
      "SELECT session_id, registration, launch, step_number, answers, finished FROM xapi_run "
      "WHERE learner_id = ? AND course = ?",
      {learner_id, course.name});
  CourseRun run{origin, learner_name, course.name, course.title, {}, {}};
  int step_number = 0;
  nlohmann::json answers = nlohmann::json::object();
  bool finished = false;
  // Another session id starts a new run, with new ids and nothing counted as told. The empty check
  // comes first because front() needs a row.
  const bool fresh = told.empty() || as_text(told.front().at(0)) != progress.session_id;
  if (fresh) {
    run.registration = new_uuid();
    run.session = new_uuid();
  } else {
    const Row& row = told.front();
    run.registration = as_text(row.at(1));
    // The launch column holds run.session; the session_id column holds the progress's own id.
    run.session = as_text(row.at(2));
    step_number = static_cast<int>(as_int(row.at(3)));
    answers = nlohmann::json::parse(as_text(row.at(4)), nullptr, false);
    // answers[cell] below would throw on a discarded value; starting from an empty object tells
    // the answers again instead.
    if (!answers.is_object()) answers = nlohmann::json::object();
    finished = as_int(row.at(5)) != 0;
  }

  std::vector<Event> events;
  const auto event = [&](Verb verb) {
    Event e;
    e.verb = verb;
    e.step = place.step;
    e.step_title = place.step_title;
    e.seconds = progress.seconds;
    e.passed_moves_on = course.passing.has_value();
    return e;
  };
  if (fresh) {
    events.push_back(event(Verb::launched));
    events.push_back(event(Verb::initialized));
  }
  for (const auto& [cell, text] : place.answers) {
    // A changed text is told again. A cell missing from place.answers keeps its told text, so
    // emptying one makes no event.
    if (answers.contains(cell) && answers.at(cell) == text) continue;
    Event e = event(Verb::answered);
    // The scenario's answers were typed at the questions, whichever step
    // the course went on to before the place was recorded.
    if (cell.starts_with("scenario_") && course.questions_step > 0) {
      e.step = std::to_string(course.questions_step);
      if (course.questions_step <= course.step_titles.size())
        e.step_title = course.step_titles[course.questions_step - 1];
    }
    e.cell = cell;
    e.response = text;
    events.push_back(std::move(e));
    answers[cell] = text;
  }
  // step_number is the furthest step told in this run, so going back makes no event. The steps
  // check also guards the division.
  if (progress.steps > 0 && progress.step_number > step_number) {
    Event e = event(Verb::progressed);
    // Step 3 of 8 gives 300 / 8 = 37; step 8 of 8, not yet finished, gives 100 and is clamped to
    // 99.
    e.progress =
        progress.finished ? 100 : std::clamp(progress.step_number * 100 / progress.steps, 0, 99);
    events.push_back(std::move(e));
    step_number = progress.step_number;
  }
  // The stored flag keeps these closing events to once per run, even if the learner's place is
  // recorded again afterwards.
  if (progress.finished && !finished) {
    events.push_back(event(Verb::completed));
    if (course.passing)
      events.push_back(event(passed(course, progress) ? Verb::passed : Verb::failed));
    events.push_back(event(Verb::terminated));
    finished = true;
  }
  // The new id is queued inside the statement's body, so every resend carries the same one and the
  // store can recognise a duplicate.
  for (const Event& e : events)
    enqueue(db, std::string(kind), lrs.endpoint,
            statement(run, e, new_uuid(), timestamp_now()).dump(), stream_of(learner_id));
  // One row serves each learner and course, so a new session overwrites the old run; the conflict
  // clause needs a unique key on that pair.
  db.query(
      "INSERT INTO xapi_run (learner_id, course, session_id, registration, launch, step_number, "
      "answers, finished) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (learner_id, course) DO "
      "UPDATE SET session_id = excluded.session_id, registration = excluded.registration, "
      "launch = excluded.launch, step_number = excluded.step_number, answers = excluded.answers, "
      "finished = excluded.finished",
      {learner_id, course.name, progress.session_id, run.registration, run.session,
       std::int64_t{step_number}, answers.dump(), std::int64_t{finished ? 1 : 0}});
  return static_cast<int>(events.size());
}

}  // namespace server::xapi

#include "server/progress.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "course/progress.h"
#include "frame/block.h"
#include "platform/cp437.h"
#include "platform/session.h"
#include "server/xapi_recorder.h"

namespace server {

namespace {

nlohmann::json cell_value(const frame::Block& block, const ResultCell& cell) {
  if (cell.text) return platform::cp437_to_utf8(block.str(frame::StrCell{cell.at}));
  return std::lround(block.num(frame::NumCell{cell.at}));
}

// The status entries the programs set (10 to 30) and the visit count: the
// results of a course whose script names none.
nlohmann::json program_results(const frame::Block& block) {
  nlohmann::json results = nlohmann::json::object();
  for (int entry = 10; entry <= 30; ++entry) {
    const double value = block.num(frame::cells::status_table[entry]);
    if (value != 0) results["status_table[" + std::to_string(entry) + "]"] = std::lround(value);
  }
  if (const double visits = block.num(frame::cells::visit_count); visits != 0)
    results["visit_count"] = std::lround(visits);
  return results;
}

// The controller's place: the step reached (its id, or its number, of the
// course's steps), the results the steps reached so far name (a script that
// names none: the status entries the programs set), and whether the course
// was taken to its end.
void read_course_place(const controller::Progress& place, const frame::Block& block,
                       const Course& course, Progress& progress) {
  const bool finished = place.phase == controller::Phase::finished;
  progress.finished = finished;
  progress.steps = place.steps;
  progress.step_number = finished ? place.steps : place.step + 1;
  progress.step = finished ? "finished"
                           : "step " + std::to_string(place.step + 1) + " of " +
                                 std::to_string(place.steps) +
                                 (place.id.empty() ? "" : " (" + place.id + ")");
  bool named = false;
  for (const auto& cells : course.step_results) named = named || !cells.empty();
  if (!named) {
    progress.results = program_results(block).dump();
    return;
  }
  nlohmann::json results = nlohmann::json::object();
  const std::size_t passed =
      std::min(course.step_results.size(), static_cast<std::size_t>(place.step) + 1);
  for (std::size_t step = 0; step < passed; ++step)
    for (const ResultCell& cell : course.step_results[step])
      results[cell.name] = cell_value(block, cell);
  progress.results = results.dump();
}

// A course the controller does not drive: the program that ran last, and
// the status entries the programs set.
void read_program_place(const platform::Session& session, Progress& progress) {
  const frame::Block& block = session.block;
  progress.results = program_results(block).dump();
  progress.step = session.last_program;
  // Ended, or handed over to no one; a new session has run nothing yet.
  progress.finished =
      !session.last_program.empty() && (session.state == platform::ProgramState::ended ||
                                        (session.state == platform::ProgramState::handed_over &&
                                         block.str(frame::cells::next_program).empty()));
}

// The step reached, as statements name it: its id, else its number.
void read_step(const controller::Progress& place, const Course& course, xapi::Place& out) {
  out.step = place.id.empty() ? std::to_string(place.step + 1) : place.id;
  const auto index = static_cast<std::size_t>(place.step);
  out.step_title = index < course.step_titles.size() ? course.step_titles[index] : out.step;
}

}  // namespace

void read_progress(const std::filesystem::path& session_file, const Course& course,
                   Progress& progress, xapi::Place* details) {
  std::error_code missing;
  if (!std::filesystem::exists(session_file, missing)) return;
  const platform::Session session = platform::load_session(session_file);
  const controller::Progress place = controller::read_progress(session.block);
  if (details) {
    details->answers = xapi::answers_of(session.block, course);
    if (place.begun) read_step(place, course, *details);
  }
  if (place.begun) {
    read_course_place(place, session.block, course, progress);
  } else if (!course.step_results.empty()) {
    // A course the controller drives, before its first step.
    progress.step = "not begun";
    progress.results = "{}";
    progress.finished = false;
    progress.step_number = 0;
    progress.steps = static_cast<int>(course.step_results.size());
  } else {
    read_program_place(session, progress);
  }
  auto report = session_file;
  report.replace_extension(".pdf");
  if (std::filesystem::exists(report, missing)) progress.report = report.string();
}

}  // namespace server

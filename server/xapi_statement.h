// The xAPI statements of a learner's course, in the shape the cmi5 profile
// gives them: the learner as an account of this server (its public origin
// and the account's name), the course as an activity of the server's
// origin, a registration for each run of the course and the run's session
// in every statement's context.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace server::xapi {

enum class Verb {
  launched,
  initialized,
  answered,
  progressed,
  completed,
  passed,
  failed,
  terminated
};

// One run of a course by a learner, as every statement of it names it.
struct CourseRun {
  std::string origin;        // the server's public origin, https://host[:port]
  std::string learner;       // the account's name
  std::string course;        // the course's folder name
  std::string course_title;  // what the learner reads for it
  std::string registration;  // a UUID made when the run began
  std::string session;       // a UUID of the run's launch
};

// What happened.
struct Event {
  Verb verb = Verb::launched;
  std::string step;              // the step it happened at (its id, or its number)
  std::string step_title;        // what a trainer reads for the step
  std::string cell;              // answered: the cell the answer went to (saved_answer[1])
  std::string response;          // answered: the text as the learner typed it
  int progress = -1;             // progressed: percent of the course's steps reached, 0 to 100
  std::int64_t seconds = -1;     // completed, passed, failed, terminated: time spent
  bool passed_moves_on = false;  // the course is passed as well as completed
};

// The statement with the id and the time given (RFC 3339, UTC).
nlohmann::json statement(const CourseRun& run, const Event& event, const std::string& id,
                         const std::string& timestamp);

// The course's activity id, and a step's.
std::string course_activity(const CourseRun& run);
std::string step_activity(const CourseRun& run, const std::string& step);

// A new random UUID, in lower case.
std::string new_uuid();
// Now as xAPI writes times: 2026-01-02T03:04:05.678Z.
std::string timestamp_now();

}  // namespace server::xapi

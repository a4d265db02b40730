/*
 * Shows a trainer one learner's course and lets them start it again. Both requests go through
 * seen_learner first, which resolves the two names and compares the trainer's groups with the
 * learner's; whatever fails there, the answer is the same 404, so it does not tell whether a name
 * exists. The details join the recorded progress with the session file, from which the typed
 * answers and the fault come. Starting again happens under the session's lock and leads back to
 * the learner's page.
 */
#include "server/trainer_learner.h"

#include <cctype>

#include "frame/block.h"
#include "platform/cp437.h"
#include "platform/session.h"
#include "platform/session_lock.h"
#include "server/cohort.h"
#include "server/session_damage.h"

namespace server {

// Trainers are passed over, so a trainer's name gives nullopt just as an unknown one does. The
// result holds a copy of the learner but only a pointer to the course, which it does not own.
std::optional<SeenLearner> seen_learner(App& app, std::string_view form, const Learner& trainer) {
  const auto name = form_field(form, "name");
  const auto course_name = form_field(form, "course");
  const Course* course = course_name ? course_named(app.courses(), *course_name) : nullptr;
  if (!name || !course) return std::nullopt;
  for (const Learner& learner : app.accounts().list()) {
    if (learner.name != *name || learner.trainer) continue;
    // Both memberships are asked for in each request, so a learner moved to another group is out
    // of reach from the next request on.
    if (!trainer_sees(app.accounts().membership(trainer.id), app.accounts().membership(learner.id)))
      return std::nullopt;
    return SeenLearner{learner, course};
  }
  return std::nullopt;
}

// Both names are encoded, so a space or an `&` in one stays inside its field. trainer_start_again
// sends this as its Location.
std::string learner_page(const SeenLearner& seen) {
  return "/trainer/learner?name=" + url_encoded(seen.learner.name) +
         "&course=" + url_encoded(seen.course->name);
}

namespace {

Response not_found(const Request& request) {
  return answer_with(request, http::status::not_found, "text/plain",
                     "no such learner or course among yours\n");
}

// The answers the learner typed, as the session holds them.
nlohmann::json answers_of(const platform::Session& session) {
  // Cells keep their index when blank ones are left out: with only the second saved answer filled,
  // the single entry is `saved_answer[1]`.
  nlohmann::json answers = nlohmann::json::array();
  // Generic, as the two cell arrays need not have one type; it uses their count, their name and
  // access by index.
  const auto add = [&](const auto& cells) {
    for (int i = 0; i < cells.count; ++i) {
      // Session text is in code page 437. JSON needs UTF-8: dump would throw on bytes that are not
      // valid in it.
      const std::string text = platform::cp437_to_utf8(session.block.str(cells[i]));
      if (text.find_first_not_of(' ') == std::string::npos) continue;
      answers.push_back(
          {{"cell", std::string(cells.name) + "[" + std::to_string(i) + "]"}, {"text", text}});
    }
  };
  add(frame::cells::saved_answer);
  add(frame::cells::answer_line);
  return answers;
}

}  // namespace

Response trainer_learner_api(App& app, const Request& request, const Learner& trainer) {
  const auto found = seen_learner(app, target_query(request.target()), trainer);
  if (!found) return not_found(request);
  const Progress p = app.progress(found->learner.id, *found->course);
  nlohmann::json named = nlohmann::json::array();
  for (const NamedResult& r : named_results(found->course, p.results))
    named.push_back({{"cell", r.cell}, {"label", r.label}, {"value", r.value}});
  // The last four fields start out as for a course with no session file, and stay so when there is
  // none. Only the code below, which reads the file, changes them.
  nlohmann::json body{{"name", found->learner.name},
                      {"groups", app.accounts().membership(found->learner.id).groups},
                      {"course", found->course->name},
                      {"course_title", found->course->title},
                      {"step_title", step_title(found->course, p)},
                      {"step_number", p.step_number},
                      {"steps", p.steps},
                      {"started", p.started},
                      {"updated", p.updated},
                      {"seconds", p.seconds},
                      {"finished", p.finished},
                      {"problem", p.problem},
                      {"report", !p.report.empty()},
                      {"named_results", std::move(named)},
                      {"answers", nlohmann::json::array()},
                      {"fault", nullptr},
                      {"damage", nullptr},
                      {"recoverable", false}};
  const auto file = app.session_file(found->learner.id, p);
  // With the error code passed, exists does not throw: a path that cannot be examined counts as no
  // session.
  std::error_code missing;
  if (std::filesystem::exists(file, missing)) {
    try {
      const platform::Session session = platform::load_session(file);
      body["answers"] = answers_of(session);
      // A session in any other state leaves `fault` null.
      if (session.state == platform::ProgramState::fault)
        body["fault"] = session.last_program + ": " + session.fault;
    } catch (const std::exception& problem) {
      // An unreadable session still gives a 200 with the recorded progress. Known damage is told
      // in words for the trainer, in `problem` too, so that the two fields agree; any other error
      // appears as the fault.
      if (const auto damage = session_damage(file)) {
        body["damage"] = damage->for_trainer;
        body["recoverable"] = damage->recoverable;
        body["problem"] = damage->for_trainer;
      } else {
        body["fault"] = std::string("the session cannot be read: ") + problem.what();
      }
    }
  }
  return answer_with(request, http::status::ok, "application/json", body.dump());
}

Response trainer_start_again(App& app, const Request& request, const Learner& trainer) {
  // Only a page of this server's asks: a browser names the page's origin.
  const auto origin = request.find(http::field::origin);
  const auto host = request.find(http::field::host);
  if (origin != request.end() && host != request.end()) {
    const std::string_view value = origin->value();
    const auto scheme = value.find("://");
    if (scheme == std::string_view::npos || value.substr(scheme + 3) != host->value())
      return answer_with(request, http::status::forbidden, "text/plain", "forbidden\n");
  }
  const std::string_view form = request.body();
  const auto found = seen_learner(app, form, trainer);
  if (!found) return not_found(request);
  // Only the exact value 1 counts; a missing field or another value starts again without the
  // reset.
  const bool forget = form_field(form, "forget").value_or("") == "1";
  const Progress p = app.progress(found->learner.id, *found->course);
  try {
    // Held while the course begins again: a course that runs holds it.
    const platform::SessionLock lock(app.session_file(found->learner.id, p));
    // The lock lasts to the end of the try block, so the learner cannot open the old session
    // between the check and the new beginning. A lock that cannot be had throws SessionError,
    // which becomes the 409.
    app.start_again(found->learner.id, found->course->name, forget);
  } catch (const platform::SessionError&) {
    return answer_with(request, http::status::conflict, "text/plain",
                       found->learner.name +
                           " has the course open: try again when they have closed it (a closed "
                           "course stops within a minute)\n");
  }
  // 303 makes the browser fetch the learner's page with GET, so a reload does not start the course
  // again.
  Response response = answer_with(request, http::status::see_other, "text/plain", "");
  response.set(http::field::location, learner_page(*found));
  return response;
}

}  // namespace server

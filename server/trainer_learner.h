// A learner's course as their trainer looks at it:
//   GET  /trainer/learner?name=N&course=C      the page
//   GET  /api/trainer/learner?name=N&course=C  JSON: the place and the results
//        in the script's names, the answers the learner typed (`answers`:
//        the saved answers and the answer lines, each `cell` and `text`),
//        the course's fault (or null) and whether there is a report; for a
//        session whose last save is damaged, `damage` (what the trainer
//        reads, else null) and `recoverable` (an earlier save is whole)
//   POST /trainer/start-again   form fields name, course, and forget=1 to
//        reset the course: it begins again in a new session (the old one is
//        kept); 409 while the learner has the course open
// Only for a trainer who sees the learner (404 for another).
#pragma once

#include "server/http.h"

namespace server {

struct SeenLearner {
  Learner learner;
  const Course* course = nullptr;
};
// The learner (field `name`) and course (`course`) a form names, when the
// trainer sees the learner; nullopt otherwise.
std::optional<SeenLearner> seen_learner(App& app, std::string_view form, const Learner& trainer);
// The trainer's page of the learner's course.
std::string learner_page(const SeenLearner& seen);

Response trainer_learner_api(App& app, const Request& request, const Learner& trainer);
Response trainer_start_again(App& app, const Request& request, const Learner& trainer);

}  // namespace server

// A learner's course as their trainer looks at it:
//   GET  /trainer/learner?name=N&course=C      the page
//   GET  /api/trainer/learner?name=N&course=C  JSON: the place and the results
//        in the script's names, the answers the learner typed (`answers`:
//        the saved answers and the answer lines, each `cell` and `text`),
//        the course's fault (or null) and whether there is a report
//   POST /trainer/start-again   form fields name, course, and forget=1 to
//        reset the course: it begins again in a new session (the old one is
//        kept); 409 while the learner has the course open
// Only for a trainer who sees the learner (404 for another).
#pragma once

#include "server/http.h"

namespace server {

Response trainer_learner_api(App& app, const Request& request, const Learner& trainer);
Response trainer_start_again(App& app, const Request& request, const Learner& trainer);

}  // namespace server

// The trainer's requests and the one-time sign-in links:
//   GET  /api/trainer[?group=G&course=C]
//                     JSON: `learners` (the learners the trainer sees, each
//                     with `groups` and `courses`: the place in the names the
//                     script gives), `groups` (every group among them) and
//                     `courses` (each `name`, `title`, `steps`: the steps'
//                     titles)
//   GET  /trainer/export.csv[?group=G&course=C]
//                     the same cohort as CSV, one row a learner and course
//   GET  /welcome?link=TOKEN
//                     the page that sets the password of a one-time link
//   POST /welcome     form fields link, password, again: the password set,
//                     the link used up, 303 to / signed in; 401 for a link
//                     used or expired
#pragma once

#include "server/http.h"

namespace server {

Response trainer_api(App& app, const Request& request, const Learner& trainer);
Response trainer_export(App& app, const Request& request, const Learner& trainer);
Response welcome(App& app, const Request& request);

}  // namespace server

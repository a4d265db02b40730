// Bringing back a learner's place from the trainer's page:
//   POST /trainer/recover   form fields name, course and confirm=1: the last
//        save of the learner's session is damaged and the one before it is
//        whole, which is put in its place (as `course session recover` does),
//        then 303 to the learner's page; the learner's course goes on from
//        there. 409 while the learner's course runs, or when the last save
//        reads; 422 when no save is whole (nothing is replaced); 400 without
//        confirm=1; 404 for a learner the trainer does not see.
#pragma once

#include "server/http.h"

namespace server {

Response trainer_recover(App& app, const Request& request, const Learner& trainer);

}  // namespace server

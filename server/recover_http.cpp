/*
 * Swaps a learner's damaged last save for the one before it, once a trainer has confirmed.
 * trainer_recover makes its checks first, so an early answer leaves the session file alone. It
 * then hands the file to recover_session and turns the result or the exception into a status and a
 * sentence for the trainer. Only a save that was really replaced goes on to clear the recorded
 * problem and redirect.
 */
#include "server/recover_http.h"

#include <iostream>

#include "course/session_recovery.h"
#include "server/trainer_learner.h"

namespace server {

namespace {

Response text(const Request& request, http::status status, const std::string& words) {
  return answer_with(request, status, "text/plain", words + "\n");
}

}  // namespace

Response trainer_recover(App& app, const Request& request, const Learner& trainer) {
  const std::string_view form = request.body();
  const auto found = seen_learner(app, form, trainer);
  if (!found)
    return text(request, http::status::not_found, "no such learner or course among yours");
  // A missing field counts as empty, so anything but exactly "1" stops here, before the session
  // file is touched.
  if (form_field(form, "confirm").value_or("") != "1")
    return text(request, http::status::bad_request,
                "nothing is changed: bringing back a learner's place is confirmed with confirm=1");
  Progress p = app.progress(found->learner.id, *found->course);
  const std::filesystem::path file = app.session_file(found->learner.id, p);
  const std::string& name = found->learner.name;
  controller::Recovery recovery;
  try {
    recovery = controller::recover_session(file);
  } catch (const controller::RecoveryRefused& refused) {
    std::cerr << "course serve: " << refused.what() << '\n';
    // This reason passes by itself, so it gets 409 and advice to wait; any other refusal falls
    // through to 422.
    if (refused.why() == controller::RecoveryRefused::Why::in_use)
      return text(request, http::status::conflict,
                  name +
                      " has the course open: try again when they have closed it (a closed "
                      "course stops within a minute)");
    return text(request, http::status::unprocessable_entity,
                "No save of " + name +
                    "'s place is whole, so there is nothing to bring back; "
                    "nothing was replaced.");
  } catch (const std::exception& problem) {
    std::cerr << "course serve: " << problem.what() << '\n';
    return text(request, http::status::internal_server_error,
                "The server could not bring back " + name +
                    "'s place: the damaged save is kept as it was. Try again later.");
  }
  if (!recovery.replaced)
    return text(request, http::status::conflict,
                name + "'s place reads as it is: there is nothing to bring back.");
  std::cerr << "course serve: " << file.string() << ": " << recovery.lost
            << " is replaced by the save before it: the session is back at " << recovery.place
            << '\n';
  // The course stopped on the damage; that is over now.
  p.problem.clear();
  // The rest of p is as it was read before the recovery; only the problem differs.
  app.save_progress(found->learner.id, p);
  // After a 303 the browser fetches the page with GET, so reloading it does not post the form
  // again.
  Response response = answer_with(request, http::status::see_other, "text/plain", "");
  response.set(http::field::location, learner_page(*found));
  return response;
}

}  // namespace server

/*
 * Answers a trainer's requests for their cohort, as JSON and as CSV, and lets a learner set a
 * password through a one-time link. Both cohort answers build their filter from the query in the
 * same way, so the page and the export cover the same learners; they are handed the trainer, whom
 * the caller must have established. A welcome request needs no sign-in, as the link stands for the
 * account: it is checked, used up with the new password, and exchanged for a sign-in token in a
 * cookie.
 */
#include "server/trainer_http.h"

#include <ctime>
#include <set>

#include "server/cohort.h"
#include "server/session_damage.h"

namespace server {

namespace {

// Whole seconds, the unit in which links and tokens are given their times.
std::int64_t now() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// A missing field and an empty one are the same: no restriction. A group narrows the trainer's
// view and does not widen it: a trainer of north who asks for south gets only those of their
// learners who are in south as well.
CohortFilter filter_of(const Request& request, const Learner& trainer) {
  const std::string_view query = target_query(request.target());
  CohortFilter filter;
  filter.trainer = trainer;
  filter.group = form_field(query, "group").value_or("");
  filter.course = form_field(query, "course").value_or("");
  return filter;
}

// Exactly 64 lower-case hex digits; upper case is refused. welcome_page relies on this when it
// puts the link into HTML.
bool is_token(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Puts the link into the page so that its form can send it back with the password. `link` must
// have passed is_token.
Response welcome_page(const Request& request, http::status status, std::string_view link,
                      std::string_view message) {
  Response response = page_with(request, status, "welcome.html", message);
  // The 11 below is the length of the marker that the link replaces; a page without the marker
  // stays as it is.
  std::string body = response.body();
  // The link is 64 hex digits (checked before): nothing to escape.
  if (const auto at = body.find("<!--link-->"); at != std::string::npos) body.replace(at, 11, link);
  response.body() = std::move(body);
  // The body has a new length: without this, Content-Length would still be that of the page before
  // the link went in.
  response.prepare_payload();
  return response;
}

}  // namespace

Response trainer_api(App& app, const Request& request, const Learner& trainer) {
  const CohortFilter filter = filter_of(request, trainer);
  // The groups to filter by: those of every learner the trainer sees.
  CohortFilter everyone;
  // Group and course stay empty, so that choosing one group does not shrink the list to choose
  // from. The set holds each group once, in order.
  everyone.trainer = trainer;
  std::set<std::string> groups;
  for (const CohortRow& row : cohort(app.accounts(), app.db(), app.courses(), everyone))
    groups.insert(row.membership.groups.begin(), row.membership.groups.end());
  nlohmann::json courses = nlohmann::json::array();
  for (const Course& course : app.courses())
    courses.push_back(
        {{"name", course.name}, {"title", course.title}, {"steps", course.step_titles}});
  // session_damage is asked only where the recorded problem speaks of damage, so the other rows
  // cost no look at a session file.
  std::vector<CohortRow> rows = cohort(app.accounts(), app.db(), app.courses(), filter);
  // A course that stopped on a damaged session: what the trainer reads of it.
  for (CohortRow& row : rows)
    if (row.progress && is_damage_problem(row.progress->problem))
      if (const auto damage = session_damage(app.session_file(row.learner.id, *row.progress)))
        row.progress->problem = damage->for_trainer;
  const nlohmann::json body{
      {"learners", cohort_json(rows)}, {"groups", groups}, {"courses", std::move(courses)}};
  return answer_with(request, http::status::ok, "application/json", body.dump());
}

Response trainer_export(App& app, const Request& request, const Learner& trainer) {
  Response response = answer_with(
      request, http::status::ok, "text/csv; charset=utf-8",
      cohort_csv(cohort(app.accounts(), app.db(), app.courses(), filter_of(request, trainer))));
  // Makes a browser save the table under this name and not display it.
  response.set(http::field::content_disposition, "attachment; filename=\"cohort.csv\"");
  return response;
}

// GET and HEAD show the form and leave the link in force; only a POST can use it up. The fields
// come from the body of a POST, else from the query.
Response welcome(App& app, const Request& request) {
  const bool post = request.method() == http::verb::post;
  if (!post && request.method() != http::verb::get && request.method() != http::verb::head)
    return answer_with(request, http::status::method_not_allowed, "text/plain",
                       "method not allowed\n");
  const std::string_view form =
      post ? std::string_view(request.body()) : target_query(request.target());
  const std::string link = form_field(form, "link").value_or("");
  // The form of the link is tested first, so malformed text is not looked up.
  const bool usable = is_token(link) && app.accounts().link_learner(link, now());
  if (!usable)
    return page_with(request, http::status::unauthorized, "signin.html",
                     "That sign-in link was used already or has expired: ask your trainer for a "
                     "new one, or sign in with your password.");
  if (!post) return welcome_page(request, http::status::ok, link, "");
  const std::string password = form_field(form, "password").value_or("");
  // Sizes are in bytes: an é in UTF-8 counts as two. This and the comparison below come before
  // use_link, so a refused password leaves the link usable and the page carries it again.
  if (password.size() < minimum_password_length || password.size() > 1024)
    return welcome_page(request, http::status::bad_request, link,
                        "Choose a password of at least " + std::to_string(minimum_password_length) +
                            " characters.");
  if (form_field(form, "again").value_or("") != password)
    return welcome_page(request, http::status::bad_request, link,
                        "The two passwords differ: type the same one twice.");
  // Another request may have used the link since the check above, or it may have expired: the
  // result of use_link decides.
  const std::optional<Learner> learner = app.accounts().use_link(link, password, now());
  if (!learner)
    return page_with(request, http::status::unauthorized, "signin.html",
                     "That sign-in link was used already or has expired: ask your trainer for a "
                     "new one, or sign in with your password.");
  const std::int64_t lifetime = app.options().token_lifetime;
  // Token and cookie get the same lifetime, so they end together.
  const std::string token = app.accounts().new_token(learner->id, now(), lifetime);
  // 303 makes the browser fetch / with GET, so reloading does not post the password again.
  Response response = answer_with(request, http::status::see_other, "text/plain", "");
  response.set(http::field::location, "/");
  response.set(http::field::set_cookie, signin_cookie(app, token, lifetime));
  return response;
}

}  // namespace server

// The pages and the small HTTP interface of the course server:
//   GET  /            the sign-in page, or (signed in) the learner's page
//   POST /signin      form fields name and password: 303 to / with the
//                     sign-in cookie, or 401 and no cookie
//   POST /signout     ends the sign-in: 303 to /
//   GET  /healthz     200 "ok", without sign-in
//   GET  /trainer     the trainer's page (403 for a learner)
//   GET  /api/courses the signed-in learner's courses and progress (JSON)
//   GET  /api/trainer the progress of the learners the trainer sees (JSON;
//                     trainers only; trainer_http.h has the trainer's other
//                     requests and the one-time sign-in links)
//   GET  /report?course=NAME[&learner=NAME]
//                     the report PDF of the learner's course (another
//                     learner's only for a trainer)
//   GET  /app.js, /style.css
//   GET  /play?course=NAME   the WebSocket of a learner's course (serve.cpp)
#pragma once

#include <boost/beast/http.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "server/app.h"

namespace server {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

inline constexpr std::string_view cookie_name = "course_signin";

// The value of a cookie of the request, or "".
std::string cookie(const Request& request, std::string_view name);
// The value of a field of a form or query string (percent-decoded), or nullopt.
std::optional<std::string> form_field(std::string_view form, std::string_view name);
// The path of a target without its query, and the query.
std::string_view target_path(std::string_view target);
std::string_view target_query(std::string_view target);

// The learner the request's cookie signs in, if any.
std::optional<Learner> signed_in(App& app, const Request& request);

// A response with the headers every answer of the server carries.
Response answer_with(const Request& request, http::status status, std::string_view type,
                     std::string body);
// The Set-Cookie value of a sign-in token (or "" and 0 to end it).
std::string signin_cookie(const App& app, std::string_view token, std::int64_t max_age);
// A page of the server's own with its <!--message--> filled in (escaped).
Response page_with(const Request& request, http::status status, std::string_view name,
                   std::string_view message = "");

// Answers every request but the WebSocket's; called on a worker thread (a
// sign-in hashes for tens of milliseconds).
Response handle_request(App& app, const Request& request);

}  // namespace server

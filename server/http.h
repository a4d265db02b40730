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
//   /lti/login, /lti/launch, /lti/jwks   launches from a learning platform (lti.h)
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
// Text put into a page: <, >, & and " as character references.
std::string html_escaped(std::string_view text);
// Text put into a URL's query: everything but letters, digits and -_.~ as %XX.
std::string url_encoded(std::string_view text);
// A page of the server's own with its <!--message--> filled in (escaped).
Response page_with(const Request& request, http::status status, std::string_view name,
                   std::string_view message = "");

// The headers every answer carries: the server, no caching, no sniffing,
// no framing, the content security policy.
void set_common_headers(Response& response);

// The origin of the server's own pages (scheme://host[:port]) for the
// request, and whether a request comes from them: a POST carries its page's
// Origin or, without one, Sec-Fetch-Site: same-origin.
std::string own_origin(const App& app, const Request& request);
bool origin_is_own(const App& app, const Request& request, std::string_view origin);
bool from_own_pages(const App& app, const Request& request);

// The answer to a request that needs neither the database nor a hash (the
// health check, the scripts, an unknown path, a POST of another site), or
// nullopt.
std::optional<Response> quick_answer(const App& app, const Request& request);

// Answers every request but the WebSocket's; called on a worker thread (a
// sign-in hashes for tens of milliseconds). `address` is the client's.
Response handle_request(App& app, const Request& request, std::string_view address);

// What a request gets when answering it failed: 503 when the database stayed
// busy past the bounded wait, else 500.
Response failure_answer(const Request& request, bool busy);

}  // namespace server

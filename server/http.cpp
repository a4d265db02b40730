/*
 * Turns one HTTP request into one response for the course server. The entry point first tries an
 * answer that needs no learner, then sends sign-in, sign-out, welcome and learning platform
 * requests to their handlers. For most other paths it finds the learner through the session cookie
 * and sends the request on to pages, JSON, reports or trainer functions. The session lives in that
 * cookie: signing in creates its token, later requests look it up, and signing out revokes it.
 * Nearly all answers built here pass through one builder that adds the shared security headers,
 * and form parsing, cookie reading and escaping helpers serve the handlers.
 */
#include "server/http.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/cp437.h"
#include "server/log.h"
#include "server/lti.h"
#include "server/recover_http.h"
#include "server/trainer_http.h"
#include "server/trainer_learner.h"
#include "server/web.h"

namespace server {

namespace {

// Whole seconds since the epoch, the same unit as the token lifetime and the cookie's Max-Age.
std::int64_t now() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The characters go through unsigned char because tolower is undefined for negative values,
  // which bytes above 127 would be where char is signed.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

void set_common_headers(Response& response) {
  response.set(http::field::server, "course");
  // Answers differ by who is signed in, so no browser or proxy may keep one and show it after a
  // sign-out.
  response.set(http::field::cache_control, "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("X-Frame-Options", "DENY");
  response.set("Referrer-Policy", "no-referrer");
  // Only the server's own page, script and style; the WebSocket goes back to it.
  response.set("Content-Security-Policy",
               "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
               "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
}

namespace {

// The base of the other response builders. HTTP version and keep-alive follow the request, so the
// connection goes on as the client asked. Callers may still add headers to the result, but a
// changed body would need prepare_payload again.
Response plain(const Request& request, http::status status, std::string_view type,
               std::string body) {
  Response response{status, request.version()};
  set_common_headers(response);
  response.set(http::field::content_type, type);
  response.keep_alive(request.keep_alive());
  response.body() = std::move(body);
  // Works out Content-Length from the body, so it has to come after the body is set.
  response.prepare_payload();
  return response;
}

// Serves an embedded asset, with its content type chosen by name. An asset that is not found gives
// an empty body under the same status.
Response page(const Request& request, http::status status, std::string_view name,
              std::string_view message = "") {
  std::string body(web::asset(name).value_or(""));
  // Only the first marker is replaced; 14 is the marker's length. An empty message simply removes
  // it, and an asset without the marker goes out unchanged. The message is escaped here, so
  // callers pass plain text, not HTML.
  if (const auto at = body.find("<!--message-->"); at != std::string::npos) {
    body.replace(at, 14, html_escaped(message));
  }
  return plain(request, status, web::content_type(name), std::move(body));
}

Response json(const Request& request, const nlohmann::json& value) {
  return plain(request, http::status::ok, "application/json", value.dump());
}

// Status 303 makes the browser fetch the target with GET, so reloading the page after a form does
// not send the form again.
Response redirect(const Request& request, std::string_view to) {
  Response response = plain(request, http::status::see_other, "text/plain", "");
  response.set(http::field::location, to);
  return response;
}

// The database stayed locked past the bounded wait.
Response busy(const Request& request, std::string_view name) {
  Response response =
      page(request, http::status::service_unavailable, name,
           "The server cannot check sign-ins at the moment: try again in a minute.");
  // Sixty seconds, to agree with the minute the message names.
  response.set(http::field::retry_after, "60");
  return response;
}

// The value goes in as it is, so it must hold no semicolon. HttpOnly hides the cookie from page
// scripts, and SameSite=Strict keeps it off requests that come from other sites. A max_age of 0
// makes the browser drop the cookie, which is how sign-out uses it.
std::string cookie_header(const App& app, std::string_view value, std::int64_t max_age) {
  std::string header = std::string(cookie_name) + "=" + std::string(value) +
                       "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(max_age);
  // Optional, because browsers in general do not return a Secure cookie over plain HTTP, and
  // sign-ins there would not last.
  if (app.options().secure_cookies) header += "; Secure";
  return header;
}

// Gives 0 to 15, or -1 for a character that is no hex digit; 'b' gives 98 - 97 + 10 = 11.
// percent_decode tests for the -1 before it does arithmetic.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes form text in one pass: "%4a+b" becomes "J b", since 4 * 16 + 10 = 74 is 'J'. A percent
// sign without two hex digits after it stays as it is, so "100%" is unchanged. Decoded output is
// not decoded again: "%2541" gives "%41".
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      // Skips the two digits; the loop's own step passes the percent sign.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The stored results are JSON text, parsed here so that they nest as a value rather than as a
// quoted string. The report appears only as true or false, which keeps its path on the server out
// of the answer.
nlohmann::json progress_json(const Progress& p) {
  return {{"course", p.course},
          {"step", p.step},
          {"results", nlohmann::json::parse(p.results, nullptr, false)},
          {"finished", p.finished},
          {"report", !p.report.empty()},
          {"updated", p.updated},
          {"problem", p.problem}};
}

// Lists the courses in the app's order, started or not. One the learner has no progress in has no
// "progress" key, so the page must allow for its absence.
Response courses_api(App& app, const Request& request, const Learner& learner) {
  nlohmann::json list = nlohmann::json::array();
  const auto progress = app.all_progress(learner.id);
  for (const Course& course : app.courses()) {
    nlohmann::json item{{"name", course.name}, {"title", course.title}};
    for (const Progress& p : progress)
      if (p.course == course.name) item["progress"] = progress_json(p);
    list.push_back(std::move(item));
  }
  return json(request,
              {{"learner", learner.name}, {"trainer", learner.trainer}, {"courses", list}});
}

// Sends a course report as a PDF download. The learner's own is the default; a "learner" field
// naming someone else needs a trainer who shares a group with them. The course is looked up in the
// app's list first, so text from the request never reaches a path or a header.
Response report(App& app, const Request& request, const Learner& learner) {
  const std::string_view query = target_query(request.target());
  const auto course_name = form_field(query, "course");
  const Course* course = course_name ? course_named(app.courses(), *course_name) : nullptr;
  if (!course) return plain(request, http::status::not_found, "text/plain", "no such course\n");
  Learner whose = learner;
  // Naming oneself counts as naming nobody, so a learner who is no trainer may do it without being
  // refused.
  if (const auto other = form_field(query, "learner"); other && *other != learner.name) {
    if (!learner.trainer)
      return plain(request, http::status::forbidden, "text/plain", "forbidden\n");
    bool found = false;
    for (const Learner& candidate : app.accounts().list())
      if (candidate.name == *other) whose = candidate, found = true;
    // Only the report of a learner the trainer sees: one of their groups.
    if (found)
      found =
          trainer_sees(app.accounts().membership(learner.id), app.accounts().membership(whose.id));
    // An unknown name and a learner outside the trainer's groups get the same answer, so a trainer
    // cannot find out which names exist elsewhere.
    if (!found) return plain(request, http::status::not_found, "text/plain", "no such learner\n");
  }
  const Progress progress = app.progress(whose.id, *course);
  if (progress.report.empty())
    return plain(request, http::status::not_found, "text/plain", "no report yet\n");
  // The report's path is the one the server recorded, beside the learner's
  // session; a link planted in its place is not followed, and only a
  // regular file is served.
  const int fd = open(progress.report.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  // The check is made on the open descriptor, not on the path, so it holds for the very file that
  // is read below. The non-blocking open keeps a named pipe from stalling the request before this
  // check turns it down.
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    return plain(request, http::status::not_found, "text/plain", "no report yet\n");
  }
  std::string bytes;
  std::array<char, 65536> chunk{};
  // The whole report is gathered in memory, up to 64 KiB at a time, because the response body is a
  // single string whose length must be known before sending.
  for (;;) {
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got <= 0) break;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
  close(fd);
  Response response = plain(request, http::status::ok, "application/pdf", std::move(bytes));
  response.set(http::field::content_disposition,
               "attachment; filename=\"" + course->name + "-report.pdf\"");
  return response;
}

// Checks a sign-in in stages: field presence and length, then the address's limiter, then the
// accounts. Success leads to a new token, a cookie holding it and a redirect to the front page.
Response sign_in(App& app, const Request& request, std::string_view address) {
  const auto name = form_field(request.body(), "name");
  const auto password = form_field(request.body(), "password");
  // These refusals come before the limiter, so a malformed form costs the address no try and no
  // account is looked up. The name may be overlong here, which is why the log line cuts it to 64
  // bytes.
  if (!name || !password || name->size() > 64 || password->size() > maximum_password_length) {
    log::event("sign-in failed", {log::bare("address", address),
                                  {"name", name ? name->substr(0, 64) : std::string()}});
    return page(request, http::status::unauthorized, "signin.html", "Give your name and password.");
  }
  // The try is taken before the password is checked and given back below if it should not count. A
  // wait above zero means the address has none left, and the accounts are not asked.
  if (const auto wait = app.limiter().take(address); wait.count() > 0) {
    log::event("sign-in refused", {log::bare("address", address),
                                   {"name", name->substr(0, 64)},
                                   log::bare("retry_after", std::to_string(wait.count()))});
    Response response = page(request, http::status::too_many_requests, "signin.html",
                             "Too many sign-ins from your address: wait " +
                                 std::to_string(wait.count()) + " seconds and try again.");
    response.set(http::field::retry_after, std::to_string(wait.count()));
    return response;
  }
  Accounts::SignIn result;
  try {
    result = app.sign_in_accounts().sign_in(*name, *password, address, now());
  } catch (const DatabaseBusy&) {
    // The password was never judged, so the try must not count against the address.
    app.limiter().give_back(address);
    return busy(request, "signin.html");
  }
  // Only a failed try uses up the address's tries.
  if (result.learner || result.retry_after.count() > 0) app.limiter().give_back(address);
  // Covers two refusals: a wait imposed by the accounts, given in the message and in Retry-After,
  // and a plain mismatch, whose message does not say whether the name or the password was wrong.
  if (!result.learner) {
    if (result.retry_after.count() > 0)
      log::event("sign-in failed",
                 {log::bare("address", address),
                  {"name", *name},
                  log::bare("retry_after", std::to_string(result.retry_after.count()))});
    else
      log::event("sign-in failed", {log::bare("address", address), {"name", *name}});
    Response response =
        page(request, http::status::unauthorized, "signin.html",
             result.retry_after.count() > 0
                 ? "Too many tries: wait " + std::to_string(result.retry_after.count()) +
                       " seconds and try again."
                 : "That name and password do not match.");
    if (result.retry_after.count() > 0)
      response.set(http::field::retry_after, std::to_string(result.retry_after.count()));
    return response;
  }
  log::event("sign-in ok", {log::bare("address", address), {"name", result.learner->name}});
  const std::int64_t lifetime = app.options().token_lifetime;
  std::string token;
  // The database can be locked at this point too. Without a stored token there is no session, so
  // the visitor gets the busy page and no cookie.
  try {
    token = app.sign_in_accounts().new_token(result.learner->id, now(), lifetime);
  } catch (const DatabaseBusy&) {
    return busy(request, "signin.html");
  }
  Response response = redirect(request, "/");
  // Token and cookie get the same lifetime, so the browser drops the cookie at about the time the
  // token runs out.
  response.set(http::field::set_cookie, cookie_header(app, token, lifetime));
  return response;
}

// Revoking the token ends the session on the server even if a copy of the cookie survives; the
// empty cookie with age 0 then clears the browser. Without a cookie the answer is the same
// redirect.
Response sign_out(App& app, const Request& request) {
  const std::string token = cookie(request, cookie_name);
  if (!token.empty()) app.accounts().revoke(token);
  Response response = redirect(request, "/");
  response.set(http::field::set_cookie, cookie_header(app, "", 0));
  return response;
}

// The Unicode form of every code page 437 code, for the page's keys.
std::string cp437_table() {
  // The position in the array is the code itself, so the page can look a character up by index.
  // The loop counts in an int because an 8-bit counter would never reach 256.
  nlohmann::json table = nlohmann::json::array();
  for (int code = 0; code < 256; ++code)
    table.push_back(
        static_cast<std::uint32_t>(platform::cp437_to_unicode(static_cast<std::uint8_t>(code))));
  return table.dump();
}

}  // namespace

// Gives other parts of the server the same builder, so their answers carry the common headers too.
Response answer_with(const Request& request, http::status status, std::string_view type,
                     std::string body) {
  return plain(request, status, type, std::move(body));
}

std::string signin_cookie(const App& app, std::string_view token, std::int64_t max_age) {
  return cookie_header(app, token, max_age);
}

Response page_with(const Request& request, http::status status, std::string_view name,
                   std::string_view message) {
  return page(request, status, name, message);
}

// Finds a cookie by its exact name and returns the first match, undecoded. An absent cookie and an
// empty one both give an empty string.
std::string cookie(const Request& request, std::string_view name) {
  const auto header = request.find(http::field::cookie);
  if (header == request.end()) return "";
  std::string_view rest = header->value();
  while (!rest.empty()) {
    const auto end = rest.find(';');
    std::string_view item = rest.substr(0, end);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    // The equals sign must follow the name directly; otherwise a search for "id" would also match
    // "idx=5". The size test keeps that index within the item.
    if (item.starts_with(name) && item.size() > name.size() && item[name.size()] == '=')
      return std::string(item.substr(name.size() + 1));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return "";
}

// Reads one field from a form body or a query string; the first match wins. Nothing comes back for
// an absent field, while "a" and "a=" both give an empty string, so callers can tell missing from
// blank.
std::optional<std::string> form_field(std::string_view form, std::string_view name) {
  while (!form.empty()) {
    const auto end = form.find('&');
    const std::string_view item = form.substr(0, end);
    const auto equals = item.find('=');
    // Splitting at '&' and '=' comes before decoding, so an encoded %26 inside a value stays part
    // of it. Names are decoded as well before they are compared.
    if (percent_decode(item.substr(0, equals)) == name)
      return equals == std::string_view::npos ? std::string()
                                              : percent_decode(item.substr(equals + 1));
    if (end == std::string_view::npos) break;
    form.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// The result is a view into the target, so it must not outlive the request. Without a question
// mark, find gives npos and substr keeps the whole text.
std::string_view target_path(std::string_view target) {
  return target.substr(0, target.find('?'));
}

std::string_view target_query(std::string_view target) {
  const auto at = target.find('?');
  return at == std::string_view::npos ? std::string_view() : target.substr(at + 1);
}

// Without a cookie the accounts are not asked at all. The current time goes along with the token
// for its expiry.
std::optional<Learner> signed_in(App& app, const Request& request) {
  const std::string token = cookie(request, cookie_name);
  if (token.empty()) return std::nullopt;
  return app.accounts().token_learner(token, now());
}

// A configured public origin wins. Otherwise the origin is built from the Host header, with the
// scheme taken from the secure cookie setting, as the request does not state it. With neither, the
// result is empty, which origin_is_own treats as no match.
std::string own_origin(const App& app, const Request& request) {
  if (!app.options().public_origin.empty()) return app.options().public_origin;
  const auto host = request.find(http::field::host);
  if (host == request.end()) return "";
  return std::string(app.options().secure_cookies ? "https://" : "http://") + lower(host->value());
}

bool origin_is_own(const App& app, const Request& request, std::string_view origin) {
  const std::string own = own_origin(app, request);
  // Only the incoming origin is put in lower case here, so a configured public origin must already
  // be in lower case to match.
  return !own.empty() && lower(origin) == own;
}

// Either header is enough. A Sec-Fetch-Site other than "same-origin" does not settle it, as the
// Origin is still compared; with neither header the answer is no.
bool from_own_pages(const App& app, const Request& request) {
  // A browser says where the page of a form is from: in Sec-Fetch-Site, and
  // in the Origin (which is "null" under the pages' no-referrer policy).
  const auto site = request.find("Sec-Fetch-Site");
  if (site != request.end() && lower(site->value()) == "same-origin") return true;
  const auto origin = request.find(http::field::origin);
  return origin != request.end() && origin_is_own(app, request, origin->value());
}

// Answers what needs no signed-in learner: refused forms, assets, the health check, platform keys
// and unknown paths. An empty result means the path is known and handle_request must go on.
std::optional<Response> quick_answer(const App& app, const Request& request) {
  const std::string_view path = target_path(request.target());
  const bool get = request.method() == http::verb::get || request.method() == http::verb::head;
  // A learning platform's login and launch are forms of the platform's own
  // site: the launch's signed token, with the state and nonce the login
  // gave, is what lets it in (lti.h).
  const bool platform_form = path == "/lti/login" || path == "/lti/launch";
  // This check guards the POST forms against other sites and comes first, so that no later branch
  // acts on a foreign form. Other methods pass it and are sorted out by path afterwards.
  if (request.method() == http::verb::post && !platform_form && !from_own_pages(app, request))
    return plain(request, http::status::forbidden, "text/plain",
                 "forbidden: a form of another site\n");
  if (path == "/healthz" && get) return plain(request, http::status::ok, "text/plain", "ok\n");
  if (path == "/app.js" && get) return page(request, http::status::ok, "app.js");
  if (path == "/style.css" && get) return page(request, http::status::ok, "style.css");
  if (path == "/trainer.js" && get) return page(request, http::status::ok, "trainer.js");
  if (path == "/lti/jwks") return lti_jwks(app, request);
  if (path == "/cp437.json" && get)
    return plain(request, http::status::ok, "application/json", cp437_table());
  // Has to list each path that handle_request serves, because one left out is answered with 404
  // before it gets there.
  const bool known = path == "/" || path == "/signin" || path == "/signout" || path == "/welcome" ||
                     path == "/trainer" || path == "/api/courses" || path == "/api/trainer" ||
                     path == "/report" || path == "/trainer/export.csv" ||
                     path == "/trainer/learner" || path == "/api/trainer/learner" ||
                     path == "/trainer/start-again" || path == "/trainer/recover" ||
                     is_lti_path(path);
  if (!known) return plain(request, http::status::not_found, "text/plain", "not found\n");
  return std::nullopt;
}

// A busy server gives 503 with a time to retry; other failures give 500 with a general text, so no
// internal detail reaches the client.
Response failure_answer(const Request& request, bool busy) {
  Response response =
      plain(request, busy ? http::status::service_unavailable : http::status::internal_server_error,
            "text/plain",
            busy ? "the server is busy: try again in a minute\n" : "the server could not answer\n");
  if (busy) response.set(http::field::retry_after, "60");
  return response;
}

// The order of the branches carries the access rules: what visitors may use comes first, then what
// a signed-in learner may use, then what only trainers may. A new path belongs after the check it
// relies on.
Response handle_request(App& app, const Request& request, std::string_view address) {
  if (auto quick = quick_answer(app, request)) return std::move(*quick);
  const std::string_view path = target_path(request.target());
  const bool get = request.method() == http::verb::get || request.method() == http::verb::head;
  const bool post = request.method() == http::verb::post;

  // Signing in, signing out and the platform's entry points run before the learner lookup, because
  // these visitors may have no session yet.
  if (path == "/signin" && post) return sign_in(app, request, address);
  if (path == "/signout" && post) return sign_out(app, request);

  if (path == "/welcome") return welcome(app, request);
  if (path == "/lti/login") return lti_login(app, request);
  if (path == "/lti/launch") return lti_launch(app, request, address);

  const std::optional<Learner> learner = signed_in(app, request);
  if (path == "/" && get)
    return learner ? page(request, http::status::ok, "index.html")
                   : page(request, http::status::ok, "signin.html");
  // These two change things by POST, so they must come before the check below that refuses methods
  // other than GET and HEAD. They repeat the learner and trainer checks because they run ahead of
  // the general ones.
  if ((path == "/trainer/start-again" || path == "/trainer/recover") && post) {
    if (!learner)
      return plain(request, http::status::unauthorized, "text/plain", "sign in first\n");
    if (!learner->trainer)
      return plain(request, http::status::forbidden, "text/plain", "for trainers only\n");
    return path == "/trainer/recover" ? trainer_recover(app, request, *learner)
                                      : trainer_start_again(app, request, *learner);
  }
  // By now the proper uses of these named paths have been answered, so arriving here means the
  // wrong method, such as GET on "/signin". A wrong method gets 405 whether or not the visitor is
  // signed in.
  if (!get || path == "/" || path == "/signin" || path == "/signout" ||
      path == "/trainer/start-again" || path == "/trainer/recover")
    return plain(request, http::status::method_not_allowed, "text/plain", "method not allowed\n");
  // The trainer page is opened by hand in a browser, so it shows the sign-in form; the other paths
  // give short text.
  if (!learner)
    return path == "/trainer"
               ? page(request, http::status::unauthorized, "signin.html")
               : plain(request, http::status::unauthorized, "text/plain", "sign in first\n");
  if (path == "/api/courses") return courses_api(app, request, *learner);
  if (path == "/report") return report(app, request, *learner);
  // Everything below this line relies on this check for trainer access.
  if (!learner->trainer)
    return plain(request, http::status::forbidden, "text/plain", "for trainers only\n");
  if (path == "/trainer") return page(request, http::status::ok, "trainer.html");
  if (path == "/trainer/export.csv") return trainer_export(app, request, *learner);
  if (path == "/trainer/learner") return page(request, http::status::ok, "trainer-learner.html");
  if (path == "/api/trainer/learner") return trainer_learner_api(app, request, *learner);
  // The fallback, meant for "/api/trainer". A path added to the known list but given no branch
  // above would end up here as well.
  return trainer_api(app, request, *learner);
}

// Replaces in a single pass, so the ampersands it adds are not escaped again. Single quotes pass
// through, so the result suits element text and double-quoted attributes.
std::string html_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// Keeps letters, digits and - _ . ~ and writes other bytes as a percent sign and two hex digits:
// '/' is 47, or 2 * 16 + 15, and becomes %2F. A space becomes %20, not '+'; percent_decode
// reverses the result.
std::string url_encoded(std::string_view text) {
  static constexpr std::string_view digits = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 127 as well.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
  }
  return out;
}

}  // namespace server

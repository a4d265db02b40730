/*
 * Signs people in from a learning platform by the two requests of an LTI 1.3 launch, and serves
 * the tool's key set to platforms. The login request picks a configured platform, stores a
 * one-time state and nonce in lti_login, puts the state in a cookie and redirects the browser to
 * the platform. The launch comes back as a form post, takes that row out and checks the id_token
 * against both the row and the platform's configuration. Accounts, groups and grade services are
 * written only after those checks, and a sign-in cookie ends the launch.
 */
#include "server/lti.h"

#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

#include "server/jose.h"
#include "server/log.h"
#include "server/web.h"

namespace server {

namespace {

// Prefix of the claims read through lti_claim: "version" is looked up as this text followed by
// "version". The grade service's claim has another prefix, so it is spelled out whole.
constexpr std::string_view claim_base = "https://purl.imsglobal.org/spec/lti/claim/";
constexpr std::string_view ags_claim = "https://purl.imsglobal.org/spec/lti-ags/claim/endpoint";
constexpr std::string_view score_scope = "https://purl.imsglobal.org/spec/lti-ags/scope/score";

std::int64_t now() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// 24 random bytes make 32 base64url characters with no padding, which fit a cookie and a query as
// they are.
std::string random_text() {
  std::array<unsigned char, 24> random{};
  randombytes_buf(random.data(), random.size());
  return jose::base64url_encode(
      std::string_view(reinterpret_cast<const char*>(random.data()), random.size()));
}

// The launch page: words for the user and, when the launch went through, the
// page it opens. The sign-in cookie is SameSite=Strict, which a browser does
// not send along the platform's redirect: the page is opened from ours.
Response lti_page(const Request& request, http::status status, std::string_view message,
                  std::string_view open = {}) {
  std::string body(web::asset("lti.html").value_or(""));
  // Replaces the first occurrence of a mark and does nothing when the mark is absent, so a missing
  // lti.html gives an empty body but still the right status.
  const auto fill = [&body](std::string_view mark, const std::string& with) {
    if (const auto at = body.find(mark); at != std::string::npos)
      body.replace(at, mark.size(), with);
  };
  // The refresh opens the page at once; the link filled in below leads to the same place for a
  // browser that ignores the refresh. Without a page to open, both marks are simply removed.
  fill("<!--refresh-->",
       open.empty()
           ? std::string()
           : "<meta http-equiv=\"refresh\" content=\"0; url=" + html_escaped(open) + "\">");
  fill("<!--message-->", html_escaped(message));
  fill("<!--link-->",
       open.empty() ? std::string() : "<p><a href=\"" + html_escaped(open) + "\">Open it</a></p>");
  return answer_with(request, status, "text/html; charset=utf-8", std::move(body));
}

// The reason is both logged and set in the middle of a sentence, so callers pass it without a
// capital or a full stop. The issuer stays empty for refusals made before the login's row has been
// read.
Response refused(const Request& request, std::string_view reason, std::string_view issuer = {}) {
  log::event("lti launch refused", {{"reason", reason}, {"issuer", issuer}});
  return lti_page(
      request, http::status::unauthorized,
      "The sign-in from your learning platform could not be checked: " + std::string(reason) +
          ". Open the course from your learning platform again; if this stays, tell "
          "your trainer.");
}

// An empty client_id matches the first platform with the issuer, so the configured order decides:
// with clients "a" and "b" under one issuer, a login naming none gets "a". The pointer leads into
// the app's options and holds only as long as they do.
const LtiPlatform* platform_of(const App& app, std::string_view issuer,
                               std::string_view client_id) {
  for (const LtiPlatform& platform : app.options().lti_platforms)
    if (platform.issuer == issuer && (client_id.empty() || platform.client_id == client_id))
      return &platform;
  return nullptr;
}

// A missing claim and one that is not a string both give "", so callers need only one test for
// either.
std::string text_claim(const nlohmann::json& claims, std::string_view name) {
  const auto it = claims.find(std::string(name));
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string lti_claim(const nlohmann::json& claims, std::string_view name) {
  return text_claim(claims, std::string(claim_base) + std::string(name));
}

// Read as a double because a token's times may have a fraction: 1700000000.5 becomes 1700000000. A
// time written as a string counts as missing.
std::optional<std::int64_t> time_claim(const nlohmann::json& claims, std::string_view name) {
  const auto it = claims.find(std::string(name));
  if (it == claims.end() || !it->is_number()) return std::nullopt;
  return static_cast<std::int64_t>(it->get<double>());
}

// aud may be one string or an array. With aud ["a", "b"] and azp "a", the token holds for client
// "a" but not for "b".
bool audience_holds(const nlohmann::json& claims, const std::string& client_id) {
  const auto aud = claims.find("aud");
  if (aud == claims.end()) return false;
  if (aud->is_string()) return *aud == client_id;
  if (!aud->is_array() || aud->empty()) return false;
  if (std::find(aud->begin(), aud->end(), client_id) == aud->end()) return false;
  // Several audiences: the token must have been given to this tool.
  return aud->size() == 1 || text_claim(claims, "azp") == client_id;
}

// Only these exact role texts count; any other role, and a missing or malformed roles claim,
// leaves the user a learner.
bool instructor(const nlohmann::json& claims) {
  const auto roles = claims.find(std::string(claim_base) + "roles");
  if (roles == claims.end() || !roles->is_array()) return false;
  for (const nlohmann::json& role : *roles) {
    if (!role.is_string()) continue;
    const std::string text = role.get<std::string>();
    if (text == "Instructor" ||
        text == "http://purl.imsglobal.org/vocab/lis/v2/membership#Instructor" ||
        text == "http://purl.imsglobal.org/vocab/lis/v2/institution/person#Instructor")
      return true;
  }
  return false;
}

// A learner name from the claims: the platform's user name, e-mail address
// or full name, with what a name may not hold made into dots.
std::string name_from(const nlohmann::json& claims) {
  std::string wanted = text_claim(claims, "preferred_username");
  if (wanted.empty()) wanted = text_claim(claims, "email");
  if (wanted.empty()) wanted = text_claim(claims, "name");
  std::string name;
  for (const char c : wanted) {
    const auto byte = static_cast<unsigned char>(c);
    const bool allowed = std::isalnum(byte) || c == '.' || c == '_' || c == '-' || c == '@';
    // Bytes outside ASCII are dropped, not made into dots, and a run of other forbidden characters
    // gives one dot: "Ann  Müller" becomes "Ann.Mller".
    if (byte >= 0x80) continue;
    if (allowed)
      name += c;
    else if (!name.empty() && name.back() != '.')
      name += '.';
  }
  while (!name.empty() && (name.front() == '.' || name.front() == '-')) name.erase(0, 1);
  while (!name.empty() && name.back() == '.') name.pop_back();
  // account_of may still add a suffix such as "-2", so the final name can be longer than this.
  if (name.size() > 56) name.resize(56);
  // Nothing is left of a name written wholly outside ASCII, hence the fallback.
  return name.empty() ? "learner" : name;
}

// The group of the launch's context: its id when a group may be named so,
// else a name made from it.
std::string group_of(const nlohmann::json& claims) {
  const auto context = claims.find(std::string(claim_base) + "context");
  // An empty result means no group, and account_of then adds none.
  if (context == claims.end() || !context->is_object()) return "";
  const std::string id = text_claim(*context, "id");
  if (id.empty() || group_problem(id).empty()) return id;
  // The hash takes no key, so one context id gives the same name at every launch and its learners
  // meet in one group. 12 bytes make 16 characters, 24 with the prefix.
  std::array<unsigned char, 12> digest{};
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(id.data()), id.size(), nullptr, 0);
  return "context-" + jose::base64url_encode(std::string_view(
                          reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// The account of the platform's user: found by (issuer, sub), or made with a
// name from the claims and no password. An Instructor's account becomes a
// trainer's; the launch's context becomes one of the account's groups.
Learner account_of(App& app, const std::string& issuer, const std::string& subject,
                   const nlohmann::json& claims, bool trainer, const std::string& group) {
  Database& db = app.db();
  Learner learner;
  // The lookup, the new account and its lti_account row belong in one transaction: an account left
  // without that row would not be found at the next launch, which would make a second one.
  db.transaction([&] {
    const auto linked = db.query(
        "SELECT l.id, l.name, l.trainer FROM lti_account a JOIN learner l ON l.id = a.learner_id "
        "WHERE a.issuer = ? AND a.subject = ?",
        {issuer, subject});
    if (!linked.empty()) {
      learner = Learner{as_int(linked[0][0]), as_text(linked[0][1]), as_int(linked[0][2]) != 0};
      // The trainer flag is only ever raised here; a later launch without the Instructor role does
      // not take it away.
      if (trainer && !learner.trainer) {
        db.query("UPDATE learner SET trainer = 1 WHERE id = ?", {learner.id});
        learner.trainer = true;
      }
    } else {
      const std::string base = name_from(claims);
      std::string name = base;
      // A name in use belongs to an account not linked to this subject, so it is not taken over:
      // with "ann" and "ann-2" present, the new account is "ann-3".
      for (int n = 2; !db.query("SELECT id FROM learner WHERE name = ?", {name}).empty(); ++n)
        name = base + "-" + std::to_string(n);
      learner = app.accounts().add_invited(name, trainer, app.state().highest_id_used());
      db.query("INSERT INTO lti_account (issuer, subject, learner_id) VALUES (?, ?, ?)",
               {issuer, subject, learner.id});
      log::event("lti account made", {{"name", learner.name}, {"issuer", issuer}});
    }
    // A repeated launch from one context leaves a single row, and groups from earlier contexts
    // stay.
    if (!group.empty())
      db.query("INSERT INTO learner_group (learner_id, name) VALUES (?, ?) ON CONFLICT DO NOTHING",
               {learner.id, group});
  });
  return learner;
}

// Where the learner's course sends its score: the line item of the launch's
// grade service, when the platform lets the tool post scores.
void keep_grade_service(App& app, const Learner& learner, const std::string& course,
                        const LtiPlatform& platform, const std::string& subject,
                        const nlohmann::json& claims) {
  const auto ags = claims.find(std::string(ags_claim));
  // A launch without a usable grade service is no error: the function returns and a row kept from
  // an earlier launch stays as it was.
  if (ags == claims.end() || !ags->is_object()) return;
  const std::string lineitem = text_claim(*ags, "lineitem");
  const auto scopes = ags->find("scope");
  const bool may_score = scopes != ags->end() && scopes->is_array() &&
                         std::find(scopes->begin(), scopes->end(), score_scope) != scopes->end();
  if (lineitem.empty() || !may_score) return;
  // There is one row for each learner and course, so the latest launch decides where the score
  // goes.
  app.db().query(
      "INSERT INTO lti_grade (learner_id, course, issuer, client_id, subject, lineitem) "
      "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (learner_id, course) DO UPDATE SET "
      "issuer = excluded.issuer, client_id = excluded.client_id, subject = excluded.subject, "
      "lineitem = excluded.lineitem",
      {learner.id, course, platform.issuer, platform.client_id, subject, lineitem});
}

std::string state_cookie(const App& app, std::string_view value, std::int64_t max_age) {
  // The launch comes back by a form of the platform's site: the cookie must
  // go with a cross-site POST, which browsers allow only to a Secure cookie.
  std::string header = std::string(lti_state_cookie) + "=" + std::string(value) +
                       "; Path=/lti/; HttpOnly; Max-Age=" + std::to_string(max_age);
  if (app.options().secure_cookies) header += "; SameSite=None; Secure";
  return header;
}

}  // namespace

// The match is exact, so the caller must pass the path without its query.
bool is_lti_path(std::string_view path) {
  return path == "/lti/login" || path == "/lti/launch" || path == "/lti/jwks";
}

Response lti_jwks(const App& app, const Request& request) {
  if (request.method() != http::verb::get && request.method() != http::verb::head)
    return answer_with(request, http::status::method_not_allowed, "text/plain",
                       "method not allowed\n");
  Response response = answer_with(request, http::status::ok, "application/json",
                                  app.lti_keys().tool_key().jwks().dump());
  // Platforms fetch the keys from their own servers.
  response.set(http::field::access_control_allow_origin, "*");
  return response;
}

Response lti_login(App& app, const Request& request) {
  const bool post = request.method() == http::verb::post;
  if (!post && request.method() != http::verb::get)
    return answer_with(request, http::status::method_not_allowed, "text/plain",
                       "method not allowed\n");
  // The platform may start the login by GET or by POST; both carry the same fields, in the query
  // or in the body.
  const std::string_view fields =
      post ? std::string_view(request.body()) : target_query(request.target());
  const auto field = [&](std::string_view name) { return form_field(fields, name).value_or(""); };
  const std::string issuer = field("iss");
  const std::string login_hint = field("login_hint");
  const std::string target = field("target_link_uri");
  const std::string message_hint = field("lti_message_hint");
  const std::string client_id = field("client_id");
  const LtiPlatform* platform = platform_of(app, issuer, client_id);
  const auto refuse = [&](std::string_view reason) {
    log::event("lti login refused", {{"reason", reason}, {"issuer", issuer}});
    return lti_page(
        request, http::status::bad_request,
        "The sign-in from your learning platform cannot start: " + std::string(reason) + ".");
  };
  if (!platform) return refuse("the platform is not one this server knows");
  if (login_hint.empty()) return refuse("the platform gave no login_hint");
  // The launch must come back to this server, not to an address the
  // request names.
  const std::string own = own_origin(app, request);
  // The slash after the origin matters: if the origin ends in a.example, a target on a.example.net
  // also begins with it. An empty origin is refused first, since the prefix would then be a bare
  // "/".
  if (target.empty() || own.empty() || !(target == own || target.starts_with(own + "/")))
    return refuse("the target_link_uri is not this server's");
  // The deployment is optional at this step and checked only when given; the launch requires it in
  // the token.
  if (const std::string deployment = field("lti_deployment_id");
      !deployment.empty() &&
      std::find(platform->deployment_ids.begin(), platform->deployment_ids.end(), deployment) ==
          platform->deployment_ids.end())
    return refuse("the deployment is not one this server knows");

  // The state returns in the launch form and is compared with the cookie, which ties the launch to
  // this browser. The nonce returns inside the signed token, which ties the token to this login.
  const std::string state = random_text();
  const std::string nonce = random_text();
  const std::int64_t at = now();
  app.db().transaction([&] {
    // Each login clears out the expired rows, so logins that were never finished do not pile up.
    app.db().query("DELETE FROM lti_login WHERE expires <= ?", {at});
    // The platform's own client_id is stored, because the request's may be empty; the launch then
    // finds the same platform again.
    app.db().query(
        "INSERT INTO lti_login (state, nonce, issuer, client_id, expires) VALUES (?, ?, ?, ?, ?)",
        {state, nonce, platform->issuer, platform->client_id, at + lti_login_lifetime});
  });
  // form_post makes the platform answer with a POST, the one method lti_launch takes, and prompt
  // "none" asks it not to show a sign-in page of its own.
  std::vector<std::pair<std::string, std::string>> parameters{{"scope", "openid"},
                                                              {"response_type", "id_token"},
                                                              {"response_mode", "form_post"},
                                                              {"prompt", "none"},
                                                              {"client_id", platform->client_id},
                                                              {"redirect_uri", own + "/lti/launch"},
                                                              {"login_hint", login_hint},
                                                              {"state", state},
                                                              {"nonce", nonce}};
  if (!message_hint.empty()) parameters.emplace_back("lti_message_hint", message_hint);
  std::string location = platform->auth_url;
  // An auth_url that has a query already is extended with '&'. The loop puts '&' only between
  // parameters, so the result begins "?scope=openid&response_type=id_token" after a plain address.
  location += location.find('?') == std::string::npos ? '?' : '&';
  bool first = true;
  for (const auto& [name, value] : parameters) {
    if (!first) location += '&';
    first = false;
    location += name + "=" + url_encoded(value);
  }
  Response response = answer_with(request, http::status::found, "text/plain", "");
  response.set(http::field::location, location);
  // The cookie lasts as long as the row stored above; one without the other is of no use to the
  // launch.
  response.set(http::field::set_cookie, state_cookie(app, state, lti_login_lifetime));
  return response;
}

Response lti_launch(App& app, const Request& request, std::string_view address) {
  if (request.method() != http::verb::post)
    return answer_with(request, http::status::method_not_allowed, "text/plain",
                       "method not allowed\n");
  const std::string id_token = form_field(request.body(), "id_token").value_or("");
  const std::string state = form_field(request.body(), "state").value_or("");
  if (id_token.empty() || state.empty()) return refused(request, "the launch has no id_token");
  // The cookie is compared before the row is deleted, so a post from a browser without the
  // matching cookie does not use up the login.
  const std::string bound = cookie(request, lti_state_cookie);
  if (bound.empty()) return refused(request, "the login's cookie did not come with the launch");
  if (bound != state) return refused(request, "the state is not the login's");
  // The login's state and nonce are used up by this launch, whatever comes
  // of it: a token sent again finds neither.
  const auto rows = app.db().query(
      "DELETE FROM lti_login WHERE state = ? RETURNING nonce, issuer, client_id, expires", {state});
  // Reading and deleting are one statement, so of two launches with the same state only one gets
  // the row.
  if (rows.empty()) return refused(request, "the login is unknown or was used already");
  const std::string nonce = as_text(rows[0][0]);
  const std::string issuer = as_text(rows[0][1]);
  const std::string client_id = as_text(rows[0][2]);
  if (as_int(rows[0][3]) <= now()) return refused(request, "the login took too long", issuer);
  // The platform comes from the stored row, not from the token, whose content is not yet verified.
  // It can be missing if the configuration changed since the login.
  const LtiPlatform* platform = platform_of(app, issuer, client_id);
  if (!platform) return refused(request, "the platform is not one this server knows", issuer);

  const auto token = jose::split(id_token);
  if (!token) return refused(request, "the id_token is not a signed token", issuer);
  const std::string kid = text_claim(token->header, "kid");
  // The algorithm is fixed here instead of being left to the token's header; kid is needed to pick
  // one key from the platform's set.
  if (text_claim(token->header, "alg") != "RS256" || kid.empty())
    return refused(request, "the id_token is not signed with RS256 and a named key", issuer);
  std::string problem;
  // The key set's address is taken from the configuration. On failure, problem holds the reason
  // shown to the user.
  const auto key = app.lti_keys().platform_key(platform->jwks_url, kid, problem);
  if (!key) return refused(request, problem, issuer);
  // This must stay ahead of every use of the claims: before it, they are only what the sender
  // wrote.
  if (!jose::verify_rs256(*key, token->signed_part, token->signature))
    return refused(request, "the id_token's signature is not the platform's", issuer);

  const nlohmann::json& claims = token->claims;
  const std::int64_t at = now();
  const auto expires = time_claim(claims, "exp");
  const auto issued = time_claim(claims, "iat");
  if (text_claim(claims, "iss") != issuer)
    return refused(request, "the id_token is of another issuer", issuer);
  if (!audience_holds(claims, client_id))
    return refused(request, "the id_token is for another tool", issuer);
  // The leeway allows for clocks that differ: with exp 1000 and a leeway of 60, the token would
  // hold through 1060. A token without exp is refused, as is one without iat below.
  if (!expires || *expires + lti_leeway < at)
    return refused(request, "the id_token has expired", issuer);
  if (!issued || *issued - lti_leeway > at)
    return refused(request, "the id_token is issued in the future", issuer);
  if (text_claim(claims, "nonce") != nonce)
    return refused(request, "the id_token's nonce is not the login's", issuer);
  const std::string deployment = lti_claim(claims, "deployment_id");
  if (std::find(platform->deployment_ids.begin(), platform->deployment_ids.end(), deployment) ==
      platform->deployment_ids.end())
    return refused(request, "the deployment is not one this server knows", issuer);
  if (lti_claim(claims, "message_type") != "LtiResourceLinkRequest")
    return refused(request, "the launch is not of a resource link", issuer);
  if (lti_claim(claims, "version") != "1.3.0")
    return refused(request, "the launch is not of version 1.3.0", issuer);
  // The issuer and this subject together identify the account, so a launch without one cannot go
  // on.
  const std::string subject = text_claim(claims, "sub");
  if (subject.empty()) return refused(request, "the id_token names no user", issuer);

  const bool trainer = instructor(claims);
  std::string course_name;
  if (const auto custom = claims.find(std::string(claim_base) + "custom");
      custom != claims.end() && custom->is_object())
    course_name = text_claim(*custom, "course");
  const Course* course = course_named(app.courses(), course_name);
  // A trainer may come in without a valid course, but a learner may not. The answer is given
  // before account_of runs, so a link with a wrong course makes no account.
  if (!trainer && !course)
    return lti_page(request, http::status::not_found,
                    course_name.empty()
                        ? "The link of your learning platform names no course (its custom "
                          "parameter course=NAME)."
                        : "There is no course \"" + course_name + "\" on this server.");

  const Learner learner = account_of(app, issuer, subject, claims, trainer, group_of(claims));
  // For a trainer course may be null here; no grade service is kept then.
  if (course) keep_grade_service(app, learner, course->name, *platform, subject, claims);
  const std::int64_t lifetime = app.options().token_lifetime;
  const std::string signin = app.accounts().new_token(learner.id, at, lifetime);
  log::event("sign-in ok", {log::bare("address", address), {"name", learner.name}});
  // The course is read only for a learner, for whom the test above has made sure it exists.
  const std::string open = trainer ? "/trainer" : "/?course=" + url_encoded(course->name);
  Response response = lti_page(
      request, http::status::ok,
      trainer ? "Signed in: the trainer's view opens." : "Signed in: your course opens.", open);
  // The cookie goes out with this page, so the browser holds it by the time the refresh or the
  // link opens the next one.
  response.set(http::field::set_cookie, signin_cookie(app, signin, lifetime));
  return response;
}

}  // namespace server

// Launches from a learning platform (LTI 1.3 with OpenID Connect login):
//   GET|POST /lti/login   the platform's login initiation: 302 to the
//                         platform's auth_url with a new state and nonce,
//                         the state bound to a cookie
//   POST     /lti/launch  the platform's signed id_token: signs the user in
//                         (an account of their own, no password) and opens
//                         the course of the custom claim `course`, or, for an
//                         Instructor, the trainer's view of the context
//   GET      /lti/jwks    the tool's public key, for the platform
#pragma once

#include <string_view>

#include "server/http.h"

namespace server {

inline constexpr std::string_view lti_state_cookie = "course_lti_state";
// How long a login may take between the platform's login and its launch.
inline constexpr std::int64_t lti_login_lifetime = 600;
// How far the platform's clock may be off ours.
inline constexpr std::int64_t lti_leeway = 60;

bool is_lti_path(std::string_view path);
// The tool's key set; needs no database.
Response lti_jwks(const App& app, const Request& request);
// On a worker thread: they read and write the database, and a launch may
// fetch the platform's keys.
Response lti_login(App& app, const Request& request);
Response lti_launch(App& app, const Request& request, std::string_view address);

}  // namespace server

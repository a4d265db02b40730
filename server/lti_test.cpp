// Launches from a learning platform, against a real `course serve` and the
// test platform (a Node script on the JOSE library of the npm registry).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "server/database.h"
#include "server/jose.h"
#include "server/lti_grades.h"
#include "server/test_browser.h"
#include "server/test_client.h"
#include "server/test_lti_platform.h"
#include "server/test_postgres.h"
#include "server/test_server.h"
#include "testsupport/background.h"

namespace {

using server::client::Ask;
using server::client::Reply;
using server::testing::ServerSetup;
using server::testing::TestPlatform;
using server::testing::TestServer;

// Percent-encodes a value for a query or a form body. The cast to unsigned char comes first
// because isalnum is undefined for negative values, and the shifts need 0 to 255: '/' is 0x2F and
// gives "%2F".
std::string encoded(std::string_view text) {
  static constexpr std::string_view digits = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '_' || c == '.') {
      out += c;
    } else {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
  }
  return out;
}

// The value of NAME=... in a Set-Cookie header, with the name.
std::string cookie_of(const std::string& set_cookie) {
  // The attributes after the first ';' are dropped, so the result can go back as a Cookie header
  // as it is. A header without ';' is returned whole, an empty one stays empty.
  return set_cookie.substr(0, set_cookie.find(';'));
}

// What the platform sends the browser back with: its id_token and the
// state, and the state cookie the login set.
struct Login {
  // The fields fill up step by step: a login that stops early leaves the later ones empty, which a
  // test can check.
  Reply reply;  // the login's answer
  std::string cookie;
  std::string id_token;
  std::string state;
};

// The login as the platform starts it, and the platform's authorisation.
Login lti_login(unsigned short tool, const TestPlatform& platform, const nlohmann::json& shape) {
  Login login;
  // The shape travels as lti_message_hint, through the tool's redirect to the test platform, which
  // makes its id_token by it. That is how a test orders a wrong audience or a bad signature.
  const std::string target =
      "/lti/login?iss=" + encoded(platform.origin()) + "&login_hint=user-1" +
      "&target_link_uri=" + encoded("http://127.0.0.1:" + std::to_string(tool) + "/") +
      "&lti_message_hint=" + encoded(shape.dump());
  login.reply = server::client::request(tool, "GET", target);
  if (login.reply.status != 302) return login;
  login.cookie = cookie_of(login.reply.set_cookie);
  const std::string& location = login.reply.location;
  const std::string prefix = platform.origin();
  // The test client takes a port and a path, so the platform's origin is cut from the redirect. A
  // redirect to anywhere else ends the login here, with no token.
  if (!location.starts_with(prefix)) return login;
  const Reply auth =
      server::client::request(platform.port(), "GET", location.substr(prefix.size()));
  const auto answer = nlohmann::json::parse(auth.body, nullptr, false);
  if (auth.status != 200 || !answer.is_object()) return login;
  login.id_token = answer.value("id_token", "");
  login.state = answer.value("state", "");
  return login;
}

// The platform's form post of the id_token, from the platform's site.
Reply lti_post(unsigned short tool, const TestPlatform& platform, const std::string& id_token,
               const std::string& state, const std::string& cookie) {
  // Looks like a browser's post from the platform's page: Origin and Sec-Fetch-Site both name
  // another site. The launch has to be let through in spite of them.
  Ask ask;
  ask.method = "POST";
  ask.target = "/lti/launch";
  ask.cookie = cookie;
  ask.origin = platform.origin();
  ask.headers = {{"Sec-Fetch-Site", "cross-site"},
                 {"Content-Type", "application/x-www-form-urlencoded"}};
  ask.body = "id_token=" + encoded(id_token) + "&state=" + encoded(state);
  return server::client::request(tool, ask);
}

Reply lti_launch(unsigned short tool, const TestPlatform& platform, nlohmann::json shape) {
  // The shape is taken by value, so the default course is set on a copy. A login that failed is
  // not reported here: empty values are posted then, and the caller's check of the status fails.
  if (!shape.contains("course")) shape["course"] = "fixture";
  const Login l = lti_login(tool, platform, shape);
  return lti_post(tool, platform, l.id_token, l.state, l.cookie);
}

std::string jwks_of(const TestServer& server) {
  return "http://127.0.0.1:" + std::to_string(server.port()) + "/lti/jwks";
}

// One server and its platform for every test of the suite.
class LtiLaunch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The order matters: the server needs the platform's section in its configuration before it
    // starts, and the platform needs the server's port for the address of the tool's keys. So the
    // platform is built first, but started last.
    scratch_ = new testsupport::Scratch;
    platform_ = new TestPlatform(scratch_->path("platform"));
    const auto config = scratch_->write("serve.toml", platform_->config_section());
    ServerSetup setup;
    setup.extra_args = {"--config", config.string()};
    server_ = new TestServer(setup);
    if (server_->started()) platform_->start(jwks_of(*server_));
  }
  static void TearDownTestSuite() {
    // The scratch directory goes last, as the platform and the server were given paths inside it.
    delete platform_;
    delete server_;
    delete scratch_;
  }
  void SetUp() override {
    // A failed start is reported by each test here, with the logs, instead of as a row of failed
    // requests.
    ASSERT_TRUE(server_->started()) << server_->server_errors();
    ASSERT_TRUE(platform_->running()) << platform_->errors();
  }

  static Login login(const nlohmann::json& shape) {
    return lti_login(server_->port(), *platform_, shape);
  }
  static Reply post_launch(const std::string& id_token, const std::string& state,
                           const std::string& cookie) {
    return lti_post(server_->port(), *platform_, id_token, state, cookie);
  }
  static Reply launch(const nlohmann::json& shape) {
    return lti_launch(server_->port(), *platform_, shape);
  }

  // Shared by the tests of the suite, accounts and log included. The tests therefore launch with
  // subjects of their own, such as sub-valid and sub-refused, so that none meets the account of
  // another.
  static testsupport::Scratch* scratch_;
  static TestPlatform* platform_;
  static TestServer* server_;
};

testsupport::Scratch* LtiLaunch::scratch_ = nullptr;
TestPlatform* LtiLaunch::platform_ = nullptr;
TestServer* LtiLaunch::server_ = nullptr;

TEST_F(LtiLaunch, AValidLaunchSignsTheUserInWithoutAPasswordAndOpensTheCourse) {
  const nlohmann::json shape{
      {"sub", "sub-valid"}, {"username", "Vera Valid"}, {"course", "fixture"}};
  const Login l = login(shape);
  ASSERT_EQ(l.reply.status, 302) << l.reply.body;
  // The platform's auth_url with the OpenID Connect parameters.
  for (const std::string part :
       {"scope=openid", "response_type=id_token", "response_mode=form_post", "prompt=none",
        "client_id=course-tool", "login_hint=user-1", "&state=", "&nonce="})
    EXPECT_NE(l.reply.location.find(part), std::string::npos) << part << " " << l.reply.location;
  EXPECT_NE(l.reply.set_cookie.find("HttpOnly"), std::string::npos);
  ASSERT_FALSE(l.id_token.empty());

  const Reply launched = post_launch(l.id_token, l.state, l.cookie);
  ASSERT_EQ(launched.status, 200) << launched.body << server_->server_errors();
  // The launch answers with a page that names the next address, not with a redirect, so the course
  // is looked for in the body.
  EXPECT_NE(launched.body.find("url=/?course=fixture"), std::string::npos) << launched.body;
  ASSERT_TRUE(launched.set_cookie.starts_with("course_signin=")) << launched.set_cookie;
  const std::string signed_in = cookie_of(launched.set_cookie);
  const Reply courses = server::client::request(server_->port(), "GET", "/api/courses", signed_in);
  ASSERT_EQ(courses.status, 200);
  const auto info = nlohmann::json::parse(courses.body);
  // The account name comes from the platform's username, with the space turned into a dot.
  EXPECT_EQ(info["learner"], "Vera.Valid");
  EXPECT_EQ(info["trainer"], false);
  // The sign-in cookie has to work for the play socket too: 101 is the switch to WebSocket, and an
  // 'F' message shows that the course is running.
  server::client::PlaySocket page(server_->port(), "fixture", signed_in);
  EXPECT_EQ(page.status(), 101);
  EXPECT_TRUE(page.read_kind('F'));

  // The same user again is the same account; no password signs it in.
  const Reply again = launch(shape);
  ASSERT_EQ(again.status, 200) << again.body;
  const Reply second =
      server::client::request(server_->port(), "GET", "/api/courses", cookie_of(again.set_cookie));
  EXPECT_EQ(nlohmann::json::parse(second.body)["learner"], "Vera.Valid");
  // sign_in gives no cookie here: an empty password must not open an account that was made without
  // one.
  EXPECT_EQ(server::client::sign_in(server_->port(), "Vera.Valid", ""), "");
  // The log names the launch, never a token.
  EXPECT_EQ(server_->server_errors().find(l.id_token.substr(0, 40)), std::string::npos);
}

TEST_F(LtiLaunch, ALaunchThatDoesNotCheckOutIsRefusedInWordsAndSignsNoOneIn) {
  struct Case {
    std::string what;
    nlohmann::json shape;
    std::string reason;  // in the page and the log
  };
  // Each shape spoils one thing and leaves the rest valid, so the reason found belongs to that
  // check. Times are seconds from now and lie well beyond the leeway of 60: -600 has expired in
  // spite of it. The future iat comes with a later exp, so that the expiry cannot be what refuses
  // it.
  const std::vector<Case> cases = {
      {"wrong audience", {{"aud", "another-tool"}}, "for another tool"},
      {"several audiences, azp another",
       {{"aud", {"course-tool", "x"}}, {"azp", "x"}},
       "for another tool"},
      {"expired", {{"exp", -600}, {"iat", -900}}, "has expired"},
      {"issued in the future", {{"iat", 900}, {"exp", 1200}}, "issued in the future"},
      {"a key not in the platform's set", {{"kid", "stranger"}}, "have no key"},
      {"another deployment", {{"deployment_id", "deployment-9"}}, "deployment is not one"},
      {"a bad signature", {{"tamper", true}}, "signature is not the platform's"},
      {"another nonce", {{"nonce", "made-up"}}, "nonce is not the login's"},
      {"another issuer", {{"iss", "https://elsewhere.example.org"}}, "of another issuer"},
      {"another message type", {{"message_type", "LtiDeepLinkingRequest"}}, "resource link"},
      {"another version", {{"version", "1.1"}}, "version 1.3.0"},
  };
  for (const Case& c : cases) {
    nlohmann::json shape = c.shape;
    shape["course"] = "fixture";
    shape["sub"] = "sub-refused";
    const Login l = login(shape);
    // The platform must have issued a token; otherwise the refusal below would be for an empty one
    // and prove nothing about the case.
    ASSERT_FALSE(l.id_token.empty()) << c.what;
    const Reply reply = post_launch(l.id_token, l.state, l.cookie);
    EXPECT_EQ(reply.status, 401) << c.what << reply.body;
    // No cookie at all means that no one was signed in by the refused launch.
    EXPECT_EQ(reply.set_cookie, "") << c.what;
    EXPECT_NE(reply.body.find(c.reason), std::string::npos) << c.what << reply.body;
    EXPECT_NE(server_->server_errors().find("lti launch refused reason=\""), std::string::npos);
  }

  // The login's state, its cookie and the nonce, each once.
  const Login l = login({{"course", "fixture"}, {"sub", "sub-refused"}});
  struct Post {
    std::string what;
    std::string state;
    std::string cookie;
    std::string reason;
  };
  // Both posts carry the good token and state and differ in the cookie alone, which is what ties a
  // login to one browser.
  const std::vector<Post> posts = {
      {"no state cookie", l.state, "", "cookie did not come"},
      {"a state cookie of another login", l.state, "course_lti_state=other", "not the login's"},
  };
  for (const Post& p : posts) {
    const Reply reply = post_launch(l.id_token, p.state, p.cookie);
    EXPECT_EQ(reply.status, 401) << p.what;
    EXPECT_NE(reply.body.find(p.reason), std::string::npos) << p.what << reply.body;
  }
  // The same login still succeeds after the two refusals, so a post with a wrong cookie does not
  // use up the state. This must come before the replay, which is refused because this launch did
  // use it.
  ASSERT_EQ(post_launch(l.id_token, l.state, l.cookie).status, 200);
  const Reply replayed = post_launch(l.id_token, l.state, l.cookie);
  EXPECT_EQ(replayed.status, 401);
  EXPECT_NE(replayed.body.find("used already"), std::string::npos) << replayed.body;
  // The log never holds a token.
  EXPECT_EQ(server_->server_errors().find(l.id_token.substr(l.id_token.size() - 30)),
            std::string::npos);
}

TEST_F(LtiLaunch, ALoginOfAnUnknownPlatformOrForAnotherSiteIsRefused) {
  // The server's own address is the one valid target; with it in place, each case below fails for
  // its own reason and not for the target.
  const std::string own = encoded("http://127.0.0.1:" + std::to_string(server_->port()) + "/");
  const std::string iss = encoded(platform_->origin());
  // In turn: an issuer that is not configured, a missing login_hint, a target on another site, and
  // a deployment that is not listed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/lti/login?iss=https%3A%2F%2Fnone.example.org&login_hint=u&target_link_uri=" + own,
       "not one this server knows"},
      {"/lti/login?iss=" + iss + "&target_link_uri=" + own, "no login_hint"},
      {"/lti/login?iss=" + iss + "&login_hint=u&target_link_uri=https%3A%2F%2Fevil.example.org%2F",
       "not this server's"},
      {"/lti/login?iss=" + iss + "&login_hint=u&lti_deployment_id=d9&target_link_uri=" + own,
       "deployment is not one"},
  };
  for (const auto& [target, reason] : cases) {
    const Reply reply = server::client::request(server_->port(), "GET", target);
    EXPECT_EQ(reply.status, 400) << target;
    // A refused login must not send the browser anywhere, so there is no Location at all.
    EXPECT_EQ(reply.location, "") << target;
    EXPECT_NE(reply.body.find(reason), std::string::npos) << target << reply.body;
  }
  // The platform may start the login by a form post of its own site too.
  Ask ask;
  ask.method = "POST";
  ask.target = "/lti/login";
  ask.origin = platform_->origin();
  // The same three parameters as in a good GET, this time in the body; only the way they arrive
  // differs.
  ask.body = "iss=" + iss + "&login_hint=u&target_link_uri=" + own;
  EXPECT_EQ(server::client::request(server_->port(), ask).status, 302);
  // Every other form of another site is still refused.
  ask.target = "/signout";
  // The request is otherwise unchanged, so the 403 shows that the exception for posts from other
  // sites belongs to the LTI path and does not cover signing out.
  EXPECT_EQ(server::client::request(server_->port(), ask).status, 403);
}

TEST_F(LtiLaunch, AnInstructorOpensTheTrainersViewOfTheLearnersOfTheirContext) {
  // Two learners in two contexts: ida teaches course-101 only, so carl must show up in her view
  // and dora must not. With a single context, a view that listed everyone would pass too.
  ASSERT_EQ(launch({{"sub", "sub-carl"}, {"username", "carl"}, {"context", "course-101"}}).status,
            200);
  ASSERT_EQ(launch({{"sub", "sub-dora"}, {"username", "dora"}, {"context", "course-202"}}).status,
            200);
  const Reply instructor =
      launch({{"sub", "sub-ida"},
              {"username", "ida"},
              {"context", "course-101"},
              {"roles", {"http://purl.imsglobal.org/vocab/lis/v2/membership#Instructor"}}});
  ASSERT_EQ(instructor.status, 200) << instructor.body;
  EXPECT_NE(instructor.body.find("url=/trainer"), std::string::npos) << instructor.body;
  const std::string cookie = cookie_of(instructor.set_cookie);
  EXPECT_EQ(server::client::request(server_->port(), "GET", "/trainer", cookie).status, 200);
  const Reply view = server::client::request(server_->port(), "GET", "/api/trainer", cookie);
  ASSERT_EQ(view.status, 200) << view.body;
  // The quotes are part of the search, so a name matches as a whole JSON string and not as a piece
  // of a longer one.
  EXPECT_NE(view.body.find("\"carl\""), std::string::npos) << view.body;
  EXPECT_EQ(view.body.find("\"dora\""), std::string::npos) << view.body;
  // No launch of this test signs ann in, so she belongs to neither context and must stay out of
  // the view.
  EXPECT_EQ(view.body.find("\"ann\""), std::string::npos) << view.body;
}

TEST_F(LtiLaunch, TheToolsKeyIsMadeOnceItsOwnersOnlyAndPublishedWithItsKid) {
  const auto key = server_->state() / "lti-key.pem";
  struct stat info {};
  ASSERT_EQ(stat(key.c_str(), &info), 0);
  // Read and write for the owner and nothing for anyone else, since the file holds the private
  // key.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const Reply jwks = server::client::request(server_->port(), "GET", "/lti/jwks");
  ASSERT_EQ(jwks.status, 200);
  const auto set = nlohmann::json::parse(jwks.body);
  ASSERT_EQ(set["keys"].size(), 1u);
  EXPECT_EQ(set["keys"][0]["kty"], "RSA");
  EXPECT_EQ(set["keys"][0]["alg"], "RS256");
  // In an RSA key, "d" is the private exponent; publishing it would let anyone sign as the tool.
  EXPECT_EQ(set["keys"][0].count("d"), 0u);  // the public part only
  // The same file gives the same key and kid.
  const auto again = server::jose::ToolKey::load_or_make(key);
  EXPECT_EQ(again.kid(), set["keys"][0]["kid"]);
}

TEST(Jose, Base64urlRoundTripsEveryLengthAndRefusesWhatIsNotBase64url) {
  // Lengths from 0 to 4 bytes cover each remainder by 3, where the last group of characters is a
  // full one or a shorter one.
  for (const std::string bytes : {"", "f", "fo", "foo", "foob", "\xff\xfe\xfd", "\0a\0"})
    EXPECT_EQ(server::jose::base64url_decode(server::jose::base64url_encode(bytes)), bytes);
  // These two bytes give the values 62, 63 and 60. The first two are the ones that base64url
  // writes as '-' and '_' instead of '+' and '/', and no '=' follows.
  EXPECT_EQ(server::jose::base64url_encode("\xfb\xff"), "-_8");
  // Padding is accepted when read, though it is never written.
  EXPECT_EQ(server::jose::base64url_decode("Zm9vYg=="), "foob");
  // Characters outside the alphabet are refused, and so are lengths such as 1 or 5: one character
  // over a group of four holds 6 bits, too few for a byte.
  for (const std::string bad : {"Zm9v+", "Zm9v/", "Z", "Zm9vY", "Zm 9v", "Zm9v.Yg"})
    EXPECT_EQ(server::jose::base64url_decode(bad), std::nullopt) << bad;
  // A token is three parts, the first two JSON objects.
  for (const std::string bad : {"a.b", "a.b.c.d", "e30.W10.", "bm90IGpzb24.e30."})
    EXPECT_EQ(server::jose::split(bad), std::nullopt) << bad;
  // An empty third part is enough here: split looks at the form of a token and leaves the
  // signature to a later check.
  EXPECT_TRUE(server::jose::split("e30.e30."));
}

TEST(LtiScore, EachNamedResultThatMeetsTheTestIsAPointOutOfAsManyAsAreNamed) {
  server::Course course;
  // Two results are named and each passes when it equals 1, so the maximum is 2 whatever the
  // results hold.
  course.scoring = controller::Scoring{{"status_table[12]", "status_table[21]"},
                                       {"", controller::Passing::Test::equals, 1}};
  struct Case {
    std::string results;
    long long given;
  };
  // In the second case 2 is not equal to 1, which leaves one point. In the fourth the value is a
  // string and is skipped although it reads as 1. Text that is not JSON gives no points, but no
  // error either.
  const std::vector<Case> cases = {
      {R"({"status_table[12]": 1, "status_table[21]": 1})", 2},
      {R"({"status_table[12]": 1, "status_table[21]": 2})", 1},
      {R"({"status_table[21]": 1})", 1},  // a step never reached scores nothing
      {R"({"status_table[12]": "1"})", 0},
      {"not json", 0},
  };
  for (const Case& c : cases) {
    const server::Score score = server::score_of(course, c.results);
    EXPECT_EQ(score.given, c.given) << c.results;
    EXPECT_EQ(score.maximum, 2) << c.results;
  }
  // A course without scoring has a maximum of 0, not a perfect score out of nothing.
  EXPECT_EQ(server::score_of(server::Course{}, "{}").maximum, 0);
}

TEST(LtiBrowser, ALaunchFromThePlatformsSiteOpensTheCourseInTheBrowserSignedIn) {
  testsupport::Scratch scratch;
  TestPlatform platform(scratch.path("platform"));
  ServerSetup setup;
  // The platform's pages are of another site than the server's.
  setup.extra_args = {"--config",
                      scratch.write("serve.toml", platform.config_section("localhost")).string()};
  TestServer tool(setup);
  ASSERT_TRUE(tool.started());
  ASSERT_TRUE(platform.start(jwks_of(tool))) << platform.errors();
  server::testing::Browser browser(scratch);
  ASSERT_TRUE(browser.started()) << scratch.read("chromedriver.log");
  const std::string site = "http://127.0.0.1:" + std::to_string(tool.port());
  const nlohmann::json shape{
      {"form", true}, {"course", "fixture"}, {"sub", "sub-browser"}, {"username", "bea"}};
  browser.go(site + "/lti/login?iss=" + encoded(platform.origin()) +
             "&login_hint=user-1&target_link_uri=" + encoded(site + "/") +
             "&lti_message_hint=" + encoded(shape.dump()));
  std::string at;
  EXPECT_TRUE(testsupport::wait_until([&] {
    // The browser passes through several pages, so the address is polled until it is the course's.
    // The last one seen is kept for the failure message.
    at = browser.run("return location.href").get<std::string>();
    return at == site + "/?course=fixture";
  })) << at
      << tool.server_errors();
  // An async script ends when it calls its last argument. A failed fetch calls it with an empty
  // name, so the test fails on the comparison and does not wait for a timeout.
  const nlohmann::json learner = browser.run_async(
      "const done = arguments[arguments.length - 1];"
      "fetch('/api/courses').then((r) => r.json()).then((j) => done(j.learner), () => done(''));");
  EXPECT_EQ(learner, "bea") << tool.server_errors();
}

// The course played to its end on its page: text-entry takes keys up to Enter.
void play_to_the_end(unsigned short tool, const std::string& cookie) {
  // An ASSERT in a helper leaves only the helper. After a failure here the calling test goes on,
  // and fails later when no score arrives.
  server::client::PlaySocket page(tool, "fixture", cookie);
  ASSERT_EQ(page.status(), 101);
  ASSERT_TRUE(page.read_kind('F'));
  // Reads until nothing has come for 300 ms, so that the course is waiting for input before a key
  // is sent. The same is done between the letter and Enter.
  while (page.read(std::chrono::milliseconds(300))) {
  }
  page.send_key("x");
  while (page.read(std::chrono::milliseconds(300))) {
  }
  page.send_key("\r");
  // The 'E' message marks the end of the course, the moment at which its score is queued.
  ASSERT_TRUE(page.read_kind('E'));
}

nlohmann::json scores_at(const TestPlatform& platform) {
  const Reply reply = server::client::request(platform.port(), "GET", "/scores");
  // Any answer but 200, as from a platform that is down or still starting, counts as no scores, so
  // a test can poll this without failing.
  return reply.status == 200 ? nlohmann::json::parse(reply.body) : nlohmann::json::array();
}

// On either engine of the accounts' database.
class LtiGrades : public ::testing::TestWithParam<std::string> {};

TEST_P(LtiGrades, AFinishedCoursePostsItsScoreOnceAlsoWhenThePlatformWasDownAcrossARestart) {
  testsupport::Scratch scratch;
  TestPlatform platform(scratch.path("platform"));
  ServerSetup setup;
  if (GetParam() == "postgresql") {
    auto& postgres = server::testing::shared_cluster();
    ASSERT_TRUE(postgres.started()) << postgres.problem();
    setup.database = postgres.new_database();
  }
  setup.extra_args = {"--config", scratch.write("serve.toml", platform.config_section()).string()};
  // A fixed state directory lets the second server find what the first one left, the waiting score
  // included.
  setup.state = scratch.path("state");
  // Held in an optional, so the server can be destroyed and built again from the same setup within
  // one test.
  std::optional<TestServer> tool(std::in_place, setup);
  ASSERT_TRUE(tool->started());
  ASSERT_TRUE(platform.start(jwks_of(*tool))) << platform.errors();

  // With the platform up: the score of the course's end, once.
  const Reply first =
      lti_launch(tool->port(), platform, {{"sub", "sub-gail"}, {"username", "gail"}});
  ASSERT_EQ(first.status, 200) << first.body;
  play_to_the_end(tool->port(), cookie_of(first.set_cookie));
  ASSERT_TRUE(testsupport::wait_until([&] { return scores_at(platform).size() == 1; }))
      << tool->server_errors() << platform.errors();
  const nlohmann::json score = scores_at(platform)[0];
  // The score names the learner by the subject of the launch, not by the account name gail.
  EXPECT_EQ(score["userId"], "sub-gail");
  EXPECT_EQ(score["activityProgress"], "Completed");
  EXPECT_EQ(score["lineitem"], platform.origin() + "/lineitems/1");
  EXPECT_TRUE(score.contains("timestamp"));

  // The platform goes down before the next learner ends; the server stops
  // while the score waits, and a new one sends it once the platform is back.
  const Reply second =
      lti_launch(tool->port(), platform, {{"sub", "sub-hal"}, {"username", "hal"}});
  ASSERT_EQ(second.status, 200) << second.body;
  // Stopped only after the launch, which needs the platform for its token, and before the course
  // ends, so that the score finds no one to take it.
  platform.stop();
  play_to_the_end(tool->port(), cookie_of(second.set_cookie));
  // Waits for a first failed try. Without this the server might stop before it had tried at all,
  // and the case would only test a late start.
  ASSERT_TRUE(testsupport::wait_until([&] {
    return tool->server_errors().find("not delivered yet") != std::string::npos;
  })) << tool->server_errors();
  tool->stop();
  // Copied because reset destroys the first server together with its log, which a failure below
  // still wants to show.
  const std::string before_restart = tool->server_errors();
  tool.reset();
  tool.emplace(setup);
  ASSERT_TRUE(tool->started());
  // The platform is given the key address again, since the new server may listen on another port.
  ASSERT_TRUE(platform.start(jwks_of(*tool))) << platform.errors();
  // Two in total: gail's from before, which the platform still lists, and hal's, sent by the new
  // server.
  ASSERT_TRUE(testsupport::wait_until([&] { return scores_at(platform).size() == 2; }))
      << before_restart << tool->server_errors() << platform.errors();
  EXPECT_EQ(scores_at(platform)[1]["userId"], "sub-hal");
  // Every score is marked sent: none goes again.
  tool->stop();
  // Opened only once the server has stopped, so no send can change the rows during the count. With
  // no database named, the accounts are in course.db in the state directory.
  server::Database db(setup.database.empty() ? (setup.state / "course.db").string()
                                             : setup.database);
  const auto unsent = db.query("SELECT COUNT(*) FROM outbox WHERE sent = 0");
  EXPECT_EQ(server::as_int(unsent.at(0).at(0)), 0);
  // Still two: the restart has not sent gail's score a second time.
  EXPECT_EQ(scores_at(platform).size(), 2u);
}

// The last argument names each run after its engine, so a failure shows which database it was.
INSTANTIATE_TEST_SUITE_P(Engines, LtiGrades, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& engine) { return engine.param; });

}  // namespace

// The server's contract over real sockets: accounts from the command line,
// sign-in, the pages, and a learner's course over the WebSocket as the
// stream display shows it.
#include <gtest/gtest.h>

#include "server/test_client.h"
#include "server/test_server.h"
#include "testsupport/keys.h"

namespace {

using server::client::PlaySocket;
using server::client::request;
using server::testing::course_with_input;
using server::testing::TestServer;
using testsupport::Scratch;

TEST(LearnerCommand, AddsListsAndRemovesAccountsWithThePasswordFromStandardInput) {
  Scratch scratch;
  const std::string state = scratch.path("state").string();
  EXPECT_EQ(
      course_with_input({"learner", "add", "--state", state, "ann"}, "a-long-password\n").status,
      0);
  EXPECT_EQ(course_with_input({"learner", "add", "--state", state, "--trainer", "tess"},
                              "another-password\r\n")
                .status,
            0);
  const auto listed = course_with_input({"learner", "list", "--state", state}, "");
  EXPECT_EQ(listed.out, "ann\tlearner\ntess\ttrainer\n");
  // Refusals: a short password, a name taken, a name that is no name, no password.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
  };
  const std::vector<Case> refused = {
      {{"learner", "add", "--state", state, "bob"}, "short\n", 2},
      {{"learner", "add", "--state", state, "ann"}, "a-long-password\n", 1},
      {{"learner", "add", "--state", state, "../x"}, "a-long-password\n", 2},
      {{"learner", "add", "--state", state, "bob"}, "", 2},
      {{"learner", "remove", "--state", state, "nobody"}, "", 1},
  };
  for (const Case& c : refused) {
    const auto run = course_with_input(c.args, c.input);
    EXPECT_NE(run.status, 0) << c.args.back() << ": " << run.err;
    EXPECT_EQ(run.err.find(c.input.empty() ? "\x01" : c.input.substr(0, 5)), std::string::npos)
        << "the password was shown: " << run.err;
  }
  EXPECT_EQ(course_with_input({"learner", "list", "--state", state}, "").out, listed.out);
  // No password in the clear anywhere in the state folder.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(state)) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(testsupport::read_file(entry.path()).find("a-long-password"), std::string::npos)
          << entry.path();
    }
  }
  EXPECT_EQ(course_with_input({"learner", "remove", "--state", state, "ann"}, "").status, 0);
  EXPECT_EQ(course_with_input({"learner", "list", "--state", state}, "").out, "tess\ttrainer\n");
}

TEST(ServeContract, SignInSetsAPrivateCookieAndThePagesFollowIt) {
  TestServer s;
  ASSERT_TRUE(s.started());
  EXPECT_EQ(request(s.port(), "GET", "/healthz").status, 200);
  const auto signed_out = request(s.port(), "GET", "/");
  EXPECT_EQ(signed_out.status, 200);
  EXPECT_NE(signed_out.body.find("action=\"/signin\""), std::string::npos);
  EXPECT_EQ(signed_out.body.find("<canvas"), std::string::npos);
  EXPECT_EQ(request(s.port(), "GET", "/trainer").status, 401);

  for (const std::string body : {"name=ann&password=wrong-password", "name=nobody&password=x",
                                 "name=ann", "password=ann-secret-pass", ""}) {
    const auto refused = request(s.port(), "POST", "/signin", {}, body);
    EXPECT_EQ(refused.status, 401) << body;
    EXPECT_EQ(refused.set_cookie, "") << body;
  }
  const auto accepted = request(s.port(), "POST", "/signin", {},
                                "name=ann&password=" + TestServer::password_of("ann"));
  EXPECT_EQ(accepted.status, 303);
  EXPECT_EQ(accepted.location, "/");
  EXPECT_TRUE(accepted.set_cookie.starts_with("course_signin=")) << accepted.set_cookie;
  for (const char* attribute : {"; HttpOnly", "; SameSite=Strict", "; Path=/"})
    EXPECT_NE(accepted.set_cookie.find(attribute), std::string::npos) << attribute;
  EXPECT_EQ(accepted.set_cookie.find("Secure;"), std::string::npos);
  EXPECT_FALSE(accepted.set_cookie.ends_with("Secure"));
  const std::string ann = accepted.set_cookie.substr(0, accepted.set_cookie.find(';'));

  const auto page = request(s.port(), "GET", "/", ann);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<canvas id=\"screen\""), std::string::npos);
  EXPECT_EQ(request(s.port(), "GET", "/trainer", ann).status, 403);
  const auto courses = nlohmann::json::parse(request(s.port(), "GET", "/api/courses", ann).body);
  EXPECT_EQ(courses["learner"], "ann");
  EXPECT_EQ(courses["courses"][0]["name"], "fixture");
  EXPECT_EQ(courses["courses"][0]["title"], "The field course");

  const std::string tess =
      server::client::sign_in(s.port(), "tess", TestServer::password_of("tess"));
  EXPECT_EQ(request(s.port(), "GET", "/trainer", tess).status, 200);

  // Signing out ends the token on the server, not only in the browser.
  EXPECT_EQ(request(s.port(), "POST", "/signout", ann).status, 303);
  EXPECT_EQ(request(s.port(), "GET", "/api/courses", ann).status, 401);
  // Nothing secret in what the server writes about itself.
  EXPECT_EQ(s.server_errors().find("secret-pass"), std::string::npos);
  EXPECT_EQ(s.server_errors().find(ann.substr(14)), std::string::npos);
}

TEST(ServeContract, BehindATlsProxyTheCookieIsSecure) {
  server::testing::ServerSetup setup;
  setup.extra_args = {"--secure-cookies"};
  TestServer s(setup);
  ASSERT_TRUE(s.started());
  server::client::Ask ask;
  ask.method = "POST";
  ask.target = "/signin";
  ask.body = "name=bob&password=" + TestServer::password_of("bob");
  // The browser reaches the proxy by https: the page's origin says so.
  ask.origin = "https://127.0.0.1:" + std::to_string(s.port());
  const auto accepted = request(s.port(), ask);
  EXPECT_EQ(accepted.status, 303);
  EXPECT_NE(accepted.set_cookie.find("; Secure"), std::string::npos) << accepted.set_cookie;
}

// The 'F' message's header: picture size and whether every tile follows.
struct FrameHeader {
  int width = 0;
  int height = 0;
  bool full = false;
  int tiles = 0;
};

FrameHeader frame_header(const std::string& m) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(m.at(i)); };
  FrameHeader h;
  h.width = byte(1) | (byte(2) << 8);
  h.height = byte(3) | (byte(4) << 8);
  h.full = byte(7) == 1;
  const std::size_t colours = byte(8);
  const std::size_t at = 9 + 3 * colours;
  h.tiles = byte(at) | (byte(at + 1) << 8);
  return h;
}

// Reads what the server sends until it has been quiet for a moment: the
// program waits for the next key (a program may drop keys typed ahead).
void settle(PlaySocket& page) {
  while (page.read(std::chrono::milliseconds(300))) {
  }
}

TEST(ServePlay, TheCourseRunsForThePageResumesOnReopeningAndEndsWithTheKeysTyped) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string ann = server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  {
    PlaySocket page(s.port(), "fixture", ann);
    ASSERT_EQ(page.status(), 101);
    const auto first = page.read_kind('F');
    ASSERT_TRUE(first) << s.server_errors();
    const FrameHeader whole = frame_header(*first);
    EXPECT_EQ(whole.width, 320);
    EXPECT_EQ(whole.height, 200);
    EXPECT_TRUE(whole.full);
    EXPECT_EQ(whole.tiles, 40 * 25);
    // A key changes a few tiles, sent as changes only.
    settle(page);
    page.send_key("a");
    const auto change = page.read_kind('F');
    ASSERT_TRUE(change);
    EXPECT_FALSE(frame_header(*change).full);
    EXPECT_LT(frame_header(*change).tiles, 10);
  }
  // The tab closed; the course went on. A page opened again gets the whole
  // screen, and the keys go on from where they were.
  PlaySocket again(s.port(), "fixture", ann);
  ASSERT_EQ(again.status(), 101);
  const auto resumed = again.read_kind('F');
  ASSERT_TRUE(resumed);
  EXPECT_TRUE(frame_header(*resumed).full);
  // A second page of the same learner takes over; the first is told why.
  PlaySocket second(s.port(), "fixture", ann);
  ASSERT_EQ(second.status(), 101);
  ASSERT_TRUE(second.read_kind('F'));
  while (again.read(std::chrono::seconds(5))) {
  }
  EXPECT_EQ(again.close_code(), 1001);
  // Typed as a person types: each key once the screen showed the last.
  for (const std::string& key : std::vector<std::string>{"b", testsupport::extended_key(75), "c"}) {
    settle(second);
    second.send_key(key);
  }
  second.send_key("\r");
  ASSERT_TRUE(second.read_kind('E'));

  ASSERT_EQ(s.sessions().size(), 1u);
  const testsupport::Scratch scratch;
  testsupport::Session by_run(scratch, server::testing::field_course_fields());
  by_run.run("text-entry", "ab<Left>c<Enter>");
  const nlohmann::json played = testsupport::show(s.sessions()[0]);
  EXPECT_EQ(played["cells"]["subst"][8], by_run.get("subst[8]"));
  EXPECT_TRUE(played["screen"] == by_run.show()["screen"]) << played["screen"]["rows"].dump();

  // The progress is a row of the database: the learner's list and the trainer's.
  const auto mine = nlohmann::json::parse(request(s.port(), "GET", "/api/courses", ann).body);
  EXPECT_EQ(mine["courses"][0]["progress"]["step"], "text-entry");
  EXPECT_EQ(mine["courses"][0]["progress"]["finished"], true);
  const std::string tess =
      server::client::sign_in(s.port(), "tess", TestServer::password_of("tess"));
  const auto all = nlohmann::json::parse(request(s.port(), "GET", "/api/trainer", tess).body);
  bool listed = false;
  for (const auto& learner : all["learners"])
    if (learner["name"] == "ann") listed = learner["courses"][0]["step"] == "text-entry";
  EXPECT_TRUE(listed) << all.dump();
  // Another learner's course is a session of their own.
  const std::string bob = server::client::sign_in(s.port(), "bob", TestServer::password_of("bob"));
  PlaySocket bobs(s.port(), "fixture", bob);
  ASSERT_TRUE(bobs.read_kind('F'));
  EXPECT_EQ(s.sessions().size(), 2u);
  // Bob's course holds none of the server's connections (ann's among them).
  std::vector<pid_t> below = testsupport::children_of(s.pid());
  ASSERT_FALSE(below.empty());
  for (std::size_t i = 0; i < below.size(); ++i) {
    for (const pid_t child : testsupport::children_of(below[i])) below.push_back(child);
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(below[i]) + "/fd", error)) {
      const auto target = std::filesystem::read_symlink(fd.path(), error);
      EXPECT_FALSE(target.string().starts_with("socket:"))
          << testsupport::process_name(below[i]) << " holds " << target;
    }
  }
}

}  // namespace

// The server under an attacker's requests and a hostile state folder, over
// real sockets: each account's work stays its own, a sign-in that ends takes
// its sockets with it, forms of other sites are refused, guessing is slowed
// per name, address and server, and failures reach the learner in words.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <functional>
#include <thread>

#include "server/accounts.h"
#include "server/database.h"
#include "server/test_client.h"
#include "server/test_server.h"

namespace {

using server::client::Ask;
using server::client::PlaySocket;
using server::client::request;
using server::testing::course_with_input;
using server::testing::TestServer;

std::int64_t id_of(const TestServer& s, const std::string& name) {
  server::Database db(s.state() / "course.db");
  for (const server::Learner& learner : server::Accounts(db).list())
    if (learner.name == name) return learner.id;
  return 0;
}

// Reads until the program waits for a key.
void settle(PlaySocket& page) {
  while (page.read(std::chrono::milliseconds(300))) {
  }
}

// Reads until the server closes the socket or `limit` passes.
bool closes_within(PlaySocket& page, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!page.closed() && std::chrono::steady_clock::now() < until)
    page.read(std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now()));
  return page.closed();
}

std::string state_of(const TestServer& s) {
  return s.state().string();
}

TEST(ServerHardening, ASocketClosesWithinASecondWhenItsSignInEndsAndSaysWhy) {
  TestServer s;
  ASSERT_TRUE(s.started());
  struct Case {
    const char* what;
    std::function<std::string(TestServer&)> sign_in;  // the Cookie header
    std::function<void(TestServer&, const std::string& cookie)> end;
    std::string reason;
  };
  const auto ann = [](TestServer& t) {
    return server::client::sign_in(t.port(), "ann", TestServer::password_of("ann"));
  };
  const std::vector<Case> cases = {
      {"signed out in another page", ann,
       [](TestServer& t, const std::string& cookie) {
         EXPECT_EQ(request(t.port(), "POST", "/signout", cookie).status, 303);
       },
       "Signed out in another page. Sign in again to go on."},
      {"the sign-in expired",
       [](TestServer& t) {
         server::Database db(t.state() / "course.db");
         return "course_signin=" +
                server::Accounts(db).new_token(id_of(t, "ann"), std::time(nullptr), 2);
       },
       [](TestServer&, const std::string&) {}, "Your sign-in has expired. Sign in again to go on."},
      {"the password changed", ann,
       [](TestServer& t, const std::string&) {
         EXPECT_EQ(course_with_input({"learner", "password", "--state", state_of(t), "ann"},
                                     TestServer::password_of("ann") + "\n")
                       .status,
                   0);
       },
       "Signed out: your password was changed. Sign in again to go on."},
  };
  for (const Case& c : cases) {
    const std::string cookie = c.sign_in(s);
    PlaySocket page(s.port(), "fixture", cookie);
    ASSERT_EQ(page.status(), 101) << c.what;
    ASSERT_TRUE(page.read_kind('F')) << c.what;
    settle(page);
    c.end(s, cookie);
    EXPECT_TRUE(closes_within(page, std::chrono::seconds(4))) << c.what;
    EXPECT_EQ(page.close_code(), 1008) << c.what;
    EXPECT_EQ(page.close_reason(), c.reason) << c.what;
    EXPECT_EQ(PlaySocket(s.port(), "fixture", cookie).status(), 401) << c.what;
  }
}

// A removed learner's course stops, their files leave the learners' folder,
// and an account made after them starts with nothing of theirs.
TEST(ServerHardening, ARemovedLearnersCourseStopsAndTheirFilesGoOutOfReach) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string state = state_of(s);
  const std::int64_t bob = id_of(s, "bob");
  {
    const std::string cookie =
        server::client::sign_in(s.port(), "bob", TestServer::password_of("bob"));
    PlaySocket page(s.port(), "fixture", cookie);
    ASSERT_TRUE(page.read_kind('F'));
    settle(page);
    page.send_key("x");
    settle(page);
    const auto removed = course_with_input({"learner", "remove", "--state", state, "bob"}, "");
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_TRUE(closes_within(page, std::chrono::seconds(4)));
    EXPECT_EQ(page.close_reason(), "Your account was removed.");
    const auto moved = s.state() / "removed" / (std::to_string(bob) + "-bob");
    EXPECT_NE(removed.out.find(moved.string()), std::string::npos) << removed.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(moved / "s1.session"));
    EXPECT_FALSE(std::filesystem::exists(s.state() / "learners" / std::to_string(bob)));
  }
  ASSERT_EQ(
      course_with_input({"learner", "add", "--state", state, "bob"}, "a-new-password\n").status, 0);
  const std::int64_t newcomer = id_of(s, "bob");
  EXPECT_GT(newcomer, bob);
  const std::string cookie = server::client::sign_in(s.port(), "bob", "a-new-password");
  const auto mine = nlohmann::json::parse(request(s.port(), "GET", "/api/courses", cookie).body);
  EXPECT_FALSE(mine["courses"][0].contains("progress")) << mine.dump();
  // The newcomer's course starts afresh, and its progress is recorded (the
  // removed learner's last records held nothing up).
  {
    PlaySocket page(s.port(), "fixture", cookie);
    ASSERT_TRUE(page.read_kind('F'));
    settle(page);
    page.send_key("z");
    settle(page);
    page.send_key("\r");
    const auto ended = page.read_kind('E');
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->substr(1), std::string(1, '\0') + "ended");
  }
  const auto played = nlohmann::json::parse(request(s.port(), "GET", "/api/courses", cookie).body);
  EXPECT_EQ(played["courses"][0]["progress"]["finished"], true) << played.dump();
  EXPECT_TRUE(std::filesystem::is_regular_file(s.state() / "learners" / std::to_string(newcomer) /
                                               "s1.session"));
  // --delete-files leaves nothing of the learner.
  const std::int64_t ann = id_of(s, "ann");
  {
    const std::string ann_cookie =
        server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
    PlaySocket page(s.port(), "fixture", ann_cookie);
    ASSERT_TRUE(page.read_kind('F'));
  }
  const auto deleted =
      course_with_input({"learner", "remove", "--state", state, "--delete-files", "ann"}, "");
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_FALSE(std::filesystem::exists(s.state() / "learners" / std::to_string(ann)));
  EXPECT_FALSE(std::filesystem::exists(s.state() / "removed" / (std::to_string(ann) + "-ann")));
  EXPECT_NE(course_with_input({"learner", "--help"}, "").out.find("--delete-files"),
            std::string::npos);
}

Ask post_sign_in(std::optional<std::string> origin,
                 std::vector<std::pair<std::string, std::string>> headers = {}) {
  Ask ask;
  ask.method = "POST";
  ask.target = "/signin";
  ask.body = "name=ann&password=" + TestServer::password_of("ann");
  ask.origin = std::move(origin);
  ask.headers = std::move(headers);
  return ask;
}

// A form or a WebSocket is taken from the server's own pages only: the
// origin's scheme, host and port exactly.
TEST(ServerHardening, FormsAndSocketsOfOtherOriginsAreRefused) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string own = "http://127.0.0.1:" + std::to_string(s.port());
  struct Case {
    const char* what;
    std::optional<std::string> origin;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  };
  const std::vector<Case> forms = {
      {"another site's page", "http://elsewhere.example", {}, 403},
      {"no origin at all", "", {}, 403},
      {"the same host over https", "https://127.0.0.1:" + std::to_string(s.port()), {}, 403},
      {"a longer host", own + ".evil.example", {}, 403},
      {"a cross-site fetch", "", {{"Sec-Fetch-Site", "cross-site"}}, 403},
      {"a null origin of another site", "null", {{"Sec-Fetch-Site", "cross-site"}}, 403},
      {"the server's own page", std::nullopt, {}, 303},
      {"the own page under no-referrer", "null", {{"Sec-Fetch-Site", "same-origin"}}, 303},
  };
  for (const Case& c : forms) {
    const auto reply = request(s.port(), post_sign_in(c.origin, c.headers));
    EXPECT_EQ(reply.status, c.status) << c.what;
    if (c.status == 403) {
      EXPECT_EQ(reply.set_cookie, "") << c.what;
    }
  }
  const std::string ann = server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  const std::vector<std::pair<std::string, int>> sockets = {
      {"https://127.0.0.1:" + std::to_string(s.port()), 403},
      {"ws://127.0.0.1:" + std::to_string(s.port()), 403},
      {"foo://127.0.0.1:" + std::to_string(s.port()), 403},
      {own + ".evil.example", 403},
      {"http://127.0.0.1", 403},
      {own + "/", 403},
      {own, 101},
  };
  for (const auto& [origin, status] : sockets)
    EXPECT_EQ(PlaySocket(s.port(), "fixture", ann, origin).status(), status) << origin;

  server::testing::ServerSetup behind;
  behind.extra_args = {"--public-origin", "https://Training.example.org/"};
  TestServer proxied(behind);
  ASSERT_TRUE(proxied.started());
  EXPECT_EQ(request(proxied.port(), post_sign_in("https://training.example.org")).status, 303);
  EXPECT_EQ(request(proxied.port(), post_sign_in(std::nullopt)).status, 403);
}

// Guessing from one address is slowed down there only; spraying one guess
// over many names runs out of the address's tries.
TEST(ServerHardening, GuessesAreLimitedPerNameAndAddressAndPerAddress) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const auto from = [&](const std::string& address, const std::string& name,
                        const std::string& password) {
    Ask ask;
    ask.method = "POST";
    ask.target = "/signin";
    ask.body = "name=" + name + "&password=" + password;
    ask.source = address;
    return request(s.port(), ask);
  };
  for (int i = 0; i < 4; ++i) from("127.0.0.2", "ann", "wrong-guess");
  const auto held = from("127.0.0.2", "ann", TestServer::password_of("ann"));
  EXPECT_EQ(held.status, 401);
  EXPECT_FALSE(held.retry_after.empty());
  EXPECT_EQ(from("127.0.0.1", "ann", TestServer::password_of("ann")).status, 303)
      << "tries from elsewhere locked the learner out of their own machine";
  int checked = 0;
  int limited = 0;
  for (int i = 0; i < 60; ++i) {
    const auto reply = from("127.0.0.3", "name" + std::to_string(i), "wrong-guess");
    if (reply.status == 401) ++checked;
    if (reply.status == 429 && !reply.retry_after.empty()) ++limited;
  }
  EXPECT_LE(checked, 12);  // ten, and one more every six seconds
  EXPECT_EQ(checked + limited, 60);
}

// Behind a trusted proxy the client is the address the proxy saw; anyone
// else's X-Forwarded-For is not taken.
TEST(ServerHardening, BehindATrustedProxyTheForwardedAddressIsTheClients) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int right_password_from_elsewhere;
  };
  const std::vector<Case> cases = {
      {"the proxy trusted", {"--trusted-proxy", "127.0.0.1"}, 303},
      {"no proxy trusted", {}, 401},
      {"another proxy trusted", {"--trusted-proxy", "127.0.0.9"}, 401},
  };
  for (const Case& c : cases) {
    server::testing::ServerSetup setup;
    setup.extra_args = c.args;
    TestServer s(setup);
    ASSERT_TRUE(s.started()) << c.what;
    const auto from = [&](const std::string& forwarded, const std::string& password) {
      Ask ask;
      ask.method = "POST";
      ask.target = "/signin";
      ask.body = "name=ann&password=" + password;
      ask.headers = {{"X-Forwarded-For", forwarded}};
      return request(s.port(), ask);
    };
    // A guess that comes after the hold has ended counts and doubles it, so
    // seven guesses stretch the hold beyond the pace of the requests; four
    // left as little as two seconds, which the next request can take on a
    // loaded machine.
    for (int i = 0; i < 7; ++i) from("198.51.100.1, 203.0.113.9", "wrong-guess");
    EXPECT_EQ(from("203.0.113.9", TestServer::password_of("ann")).status, 401) << c.what;
    EXPECT_EQ(from("203.0.113.9, 198.51.100.7", TestServer::password_of("ann")).status,
              c.right_password_from_elsewhere)
        << c.what;
  }
}

// A flood of sign-ins from many addresses: the hashing queue turns the
// excess away, and the health check and the pages are answered all along.
TEST(ServerHardening, ASignInFloodIsTurnedAwayAndThePagesAreStillAnswered) {
  TestServer s;
  ASSERT_TRUE(s.started());
  std::atomic<bool> flooding{true};
  std::atomic<int> busy{0};
  std::atomic<int> other{0};
  std::vector<std::thread> flood;
  for (int i = 0; i < 80; ++i)
    flood.emplace_back([&, i] {
      Ask ask;
      ask.method = "POST";
      ask.target = "/signin";
      ask.body = "name=nobody" + std::to_string(i) + "&password=wrong-guess";
      ask.source = "127.0.1." + std::to_string(i + 1);
      for (int round = 0; round < 3 && flooding; ++round) {
        const auto reply = request(s.port(), ask);
        if (reply.status == 429 && reply.retry_after == "1")
          ++busy;
        else if (reply.status != 401)
          ++other;
      }
    });
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(request(s.port(), "GET", "/healthz").status, 200);
    EXPECT_EQ(request(s.port(), "GET", "/").status, 200);
  }
  flooding = false;
  for (std::thread& t : flood) t.join();
  EXPECT_GT(busy.load(), 0);
  EXPECT_EQ(other.load(), 0);
}

// Clients that ask again the moment they are answered, more at once than
// the server can hash: each refusal of a full hashing queue comes a second
// after its request at the soonest, so a client is turned away about once a
// second on its connection instead of as fast as it can ask, and the health
// check is answered all along.
TEST(ServerHardening, ASignInFloodThatNeverWaitsIsTurnedAwayOnceASecondEach) {
  TestServer s;
  ASSERT_TRUE(s.started());
  constexpr int clients = 60;  // more than the hashing's 2 threads and 32 places
  constexpr int seconds = 3;
  using Clock = std::chrono::steady_clock;
  std::atomic<bool> flooding{true};
  std::atomic<int> refused{0};
  std::atomic<int> busy_too_soon{0};
  std::atomic<int> other{0};
  std::vector<std::thread> flood;
  for (int i = 0; i < clients; ++i)
    flood.emplace_back([&, i] {
      for (int n = 0; flooding; ++n) {
        Ask ask;
        ask.method = "POST";
        ask.target = "/signin";
        ask.body = "name=nobody" + std::to_string(i) + "&password=wrong-guess";
        ask.source = "127.0.3." + std::to_string(1 + (i * 7 + n) % 250);
        const auto asked = Clock::now();
        const auto reply = request(s.port(), ask);
        if (reply.status == 401) continue;
        if (reply.status != 429 || reply.retry_after.empty()) {
          ++other;
          continue;
        }
        ++refused;
        if (reply.body.starts_with("the server is busy") &&
            Clock::now() - asked < std::chrono::seconds(1))
          ++busy_too_soon;
      }
    });
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) {
    EXPECT_EQ(request(s.port(), "GET", "/healthz").status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  flooding = false;
  for (std::thread& t : flood) t.join();
  EXPECT_GT(refused.load(), 0);
  EXPECT_EQ(busy_too_soon.load(), 0);
  // About one a second for each client; answered at once they were thousands.
  EXPECT_LE(refused.load(), clients * (seconds + 2));
  EXPECT_EQ(other.load(), 0);
}

// The connections are read and answered on threads of their own and a
// course's socket is handed to the courses' thread: through a flood of every
// kind of request, each is answered as it would be alone, the learner's keys
// reach the course, and the server still stops at once when asked, with
// connections open and half a request read.
TEST(ServerHardening, ACourseIsPlayedThroughAFloodOfRequestsAndTheServerStillStops) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string ann = server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  ASSERT_FALSE(ann.empty());
  PlaySocket page(s.port(), "fixture", ann);
  ASSERT_EQ(page.status(), 101);
  ASSERT_TRUE(page.read_kind('F'));
  settle(page);

  struct Case {
    Ask ask;
    int status;
  };
  std::vector<Case> cases = {{Ask{}, 200}, {Ask{}, 200}, {Ask{}, 404}, {Ask{}, 401}, {Ask{}, 200}};
  cases[0].ask.target = "/healthz";
  cases[1].ask.target = "/app.js";
  cases[2].ask.target = "/nowhere";
  cases[3].ask.method = "POST";
  cases[3].ask.target = "/signin";
  cases[3].ask.body = "name=nobody&password=wrong-guess";
  cases[4].ask.cookie = ann;
  std::atomic<bool> stopping{false};
  std::atomic<int> answered{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> flood;
  for (int i = 0; i < 24; ++i)
    flood.emplace_back([&, i] {
      for (unsigned n = 0;; ++n) {
        Case c = cases[(static_cast<unsigned>(i) + n) % cases.size()];
        c.ask.source = "127.0.2." + std::to_string(1 + (n % 200));
        const int status = request(s.port(), c.ask).status;
        if (stopping) break;
        ++(status == c.status || (c.status == 401 && status == 429) ? answered : wrong);
      }
    });
  for (const char* key : {"a", "\b", "a", "\b", "a", "\b"}) {
    page.send_key(key);
    EXPECT_TRUE(page.read_kind('F')) << "no screen after a key";
    settle(page);
  }
  // Connections left open, one with half a request, as the server stops.
  std::vector<std::thread> open;
  for (const std::string bytes : {"", "GET /healthz HTTP/1.1\r\nHost: x\r\n"})
    open.emplace_back(
        [&, bytes] { server::client::exchange_raw(s.port(), bytes, std::chrono::seconds(20)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  stopping = true;
  const int status = s.stop();
  for (std::thread& t : flood) t.join();
  for (std::thread& t : open) t.join();
  EXPECT_GT(answered.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

TEST(ServerHardening, RequestsWhoseBodyCannotBeDelimitedAreRefusedAndClosed) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string smuggled = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  for (const std::string coding : {"identity", "xchunked", "chunked, identity", "gzip"}) {
    const std::string ask =
        "POST /signin HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1:" +
        std::to_string(s.port()) + "\r\nTransfer-Encoding: " + coding + "\r\n\r\n" + smuggled;
    const std::string answer = server::client::exchange_raw(s.port(), ask, std::chrono::seconds(3));
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400")) << coding << ": " << answer;
    EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << coding << ": " << answer;
  }
}

// Every answer carries the page's protections, refusals included.
TEST(ServerHardening, RefusalsCarryTheSecurityHeaders) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string port = std::to_string(s.port());
  const std::string upgrade =
      "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
      "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
  const std::vector<std::pair<const char*, std::string>> asks = {
      {"a malformed request", "GET / HTTP/9\r\n\r\n"},
      {"an upgrade without sign-in",
       "GET /play?course=fixture HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + upgrade + "\r\n"},
      {"an upgrade from another site",
       "GET /play?course=fixture HTTP/1.1\r\nHost: 127.0.0.1:" + port +
           "\r\nOrigin: http://evil.example\r\n" + upgrade + "\r\n"},
      {"an upgrade elsewhere",
       "GET /other HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + upgrade + "\r\n"},
      {"a bad transfer coding",
       "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: identity\r\n\r\n"},
  };
  for (const auto& [what, ask] : asks) {
    const std::string answer = server::client::exchange_raw(s.port(), ask, std::chrono::seconds(3));
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 4")) << what << ": " << answer;
    const std::string head = answer.substr(0, answer.find("\r\n\r\n"));
    for (const char* header : {"Content-Security-Policy: ", "X-Frame-Options: DENY"})
      EXPECT_NE(head.find(header), std::string::npos) << what << " lacks " << header;
  }
}

TEST(ServerHardening, TheStateFolderIsItsOwnersOnlyAndOneServerUsesIt) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string ann = server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  {
    PlaySocket page(s.port(), "fixture", ann);
    ASSERT_TRUE(page.read_kind('F'));
    settle(page);
    page.send_key("a");
    settle(page);
    page.send_key("\r");
    ASSERT_TRUE(page.read_kind('E'));
  }
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(s.state())) {
    struct stat info {};
    ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
    const unsigned mode = info.st_mode & 0777;
    if (S_ISDIR(info.st_mode))
      EXPECT_EQ(mode, 0700u) << entry.path();
    else
      EXPECT_EQ(mode, 0600u) << entry.path();
    ++files;
  }
  EXPECT_GE(files, 4u);  // the database, its journal, the lock, a session

  std::vector<std::string> serve_again{"serve",     "--courses", s.courses().string(), "--state",
                                       state_of(s), "--listen",  "127.0.0.1:0"};
  if (geteuid() == 0) serve_again.push_back("--allow-root");  // the server refuses root else
  const auto second = course_with_input(serve_again, "");
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("pid " + std::to_string(s.pid())), std::string::npos) << second.err;
}

// Links planted in the state folder are not followed: not as a report, not
// as a learner's session.
TEST(ServerHardening, LinksPlantedInTheStateFolderAreNotFollowed) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string ann = server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  {
    PlaySocket page(s.port(), "fixture", ann);
    ASSERT_TRUE(page.read_kind('F'));
    settle(page);
    page.send_key("a");
    settle(page);
    page.send_key("\r");
    ASSERT_TRUE(page.read_kind('E'));
  }
  const auto ann_folder = s.state() / "learners" / std::to_string(id_of(s, "ann"));
  std::filesystem::create_symlink("/etc/passwd", ann_folder / "s1.pdf");
  {
    server::Database db(s.state() / "course.db");
    db.query("UPDATE progress SET report = ?", {(ann_folder / "s1.pdf").string()});
  }
  const auto report = request(s.port(), "GET", "/report?course=fixture", ann);
  EXPECT_EQ(report.status, 404);
  EXPECT_EQ(report.body.find("root:"), std::string::npos);

  const auto bob_folder = s.state() / "learners" / std::to_string(id_of(s, "bob"));
  std::filesystem::create_directories(bob_folder);
  std::filesystem::create_symlink(ann_folder / "s1.session", bob_folder / "s1.session");
  const std::string before = testsupport::read_file(ann_folder / "s1.session");
  const std::string bob = server::client::sign_in(s.port(), "bob", TestServer::password_of("bob"));
  PlaySocket page(s.port(), "fixture", bob);
  EXPECT_NE(page.status(), 101);
  EXPECT_EQ(testsupport::read_file(ann_folder / "s1.session"), before);
}

TEST(ServerHardening, TheSignInCookieIsFoundByItsWholeName) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string ann = server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  const std::string token = ann.substr(ann.find('=') + 1);
  const std::vector<std::pair<std::string, int>> cookies = {
      {"course_signinx=1; course_signin=" + token, 200},
      {"course_signinx=" + token, 401},
      {"xcourse_signin=" + token, 401},
      {"other=1;course_signin=" + token, 200},
  };
  for (const auto& [cookie, status] : cookies)
    EXPECT_EQ(request(s.port(), "GET", "/api/courses", cookie).status, status) << cookie;
}

// A course that stops without being asked tells the learner in words, the
// trainer's page shows it, and the server's log names the cause.
TEST(ServerHardening, ACourseThatStopsTellsTheLearnerAndTheTrainerWhy) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string ann = server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  PlaySocket page(s.port(), "fixture", ann);
  ASSERT_TRUE(page.read_kind('F'));
  settle(page);
  std::vector<pid_t> below = testsupport::children_of(s.pid());
  ASSERT_EQ(below.size(), 1u);
  kill(below[0], SIGKILL);
  const auto ended = page.read_kind('E', std::chrono::seconds(10));
  ASSERT_TRUE(ended);
  EXPECT_EQ((*ended)[1], '\1');
  EXPECT_TRUE(ended->substr(2).starts_with("The course stopped: ")) << *ended;
  const std::string tess =
      server::client::sign_in(s.port(), "tess", TestServer::password_of("tess"));
  const auto all = nlohmann::json::parse(request(s.port(), "GET", "/api/trainer", tess).body);
  std::string shown;
  for (const auto& learner : all["learners"])
    if (learner["name"] == "ann") shown = learner["courses"][0]["problem"];
  EXPECT_EQ(shown, ended->substr(2));
  EXPECT_NE(s.server_errors().find(
                R"(course fault learner="ann" course="fixture" message="killed by signal 9")"),
            std::string::npos)
      << s.server_errors();
  // Taken up again, the course runs and the trainer's page no longer shows it.
  PlaySocket again(s.port(), "fixture", ann);
  ASSERT_TRUE(again.read_kind('F'));
  settle(again);
  again.send_key("a");
  settle(again);
  again.send_key("\r");
  ASSERT_TRUE(again.read_kind('E'));
  const auto later = nlohmann::json::parse(request(s.port(), "GET", "/api/trainer", tess).body);
  for (const auto& learner : later["learners"])
    if (learner["name"] == "ann") {
      EXPECT_EQ(learner["courses"][0]["problem"], "");
    }
}

// Another process holds the database's write lock: keys are still answered,
// a sign-in says the server is busy, and the progress is written once the
// lock goes.
TEST(ServerHardening, ALockedDatabaseHoldsUpNoKeyAndLosesNoProgress) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string ann = server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  PlaySocket page(s.port(), "fixture", ann);
  ASSERT_TRUE(page.read_kind('F'));
  settle(page);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open((s.state() / "course.db").c_str(), &holder), SQLITE_OK);
  // The server may be writing (the page's start) as the lock is taken: wait
  // for that write to end, as the server's own connections do.
  sqlite3_busy_timeout(holder, 10000);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  for (const char* key : {"a", "b"}) {
    page.send_key(key);
    EXPECT_TRUE(page.read_kind('F', std::chrono::seconds(2))) << key;
    settle(page);
  }
  page.send_key("\r");
  const auto busy = request(s.port(), "POST", "/signin", {},
                            "name=bob&password=" + TestServer::password_of("bob"));
  EXPECT_EQ(busy.status, 503);
  EXPECT_FALSE(busy.retry_after.empty());
  EXPECT_NE(busy.body.find("try again"), std::string::npos);
  sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  const auto ended = page.read_kind('E');
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->substr(1), std::string(1, '\0') + "ended");
  const auto mine = nlohmann::json::parse(request(s.port(), "GET", "/api/courses", ann).body);
  EXPECT_EQ(mine["courses"][0]["progress"]["finished"], true) << mine.dump() << s.server_errors();
}

}  // namespace

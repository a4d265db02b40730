// Requests the server refuses, over real sockets: each gets its status and
// leaves the state folder (sessions, reports, accounts, sign-ins, progress)
// as it was.
#include <gtest/gtest.h>

#include <functional>

#include "server/accounts.h"
#include "server/database.h"
#include "server/test_client.h"
#include "server/test_server.h"

namespace {

using server::client::PlaySocket;
using server::client::request;
using server::testing::TestServer;

// One row of the table below. Because ask returns a plain status, GET, POST and WebSocket requests
// can share one loop.
struct Refused {
  const char* what;
  int status;
  std::function<int(TestServer&, const std::string& ann)> ask;  // returns the status got
};

int get(TestServer& s, const std::string& target, const std::string& cookie = {}) {
  return request(s.port(), "GET", target, cookie).status;
}

// The status of the upgrade request: 101 would mean the course opened. The socket is a temporary,
// gone when this returns.
int play_status(TestServer& s, const std::string& course, const std::string& cookie,
                const std::string& origin = {}) {
  return PlaySocket(s.port(), course, cookie, origin).status();
}

// Goes straight to the server's database for a token that is already over: begun 7200 seconds ago
// and lasting 3600, it ended an hour ago. It is called before the first snapshot, so whatever it
// stores is on both sides of each comparison.
std::string expired_token(TestServer& s) {
  server::Database db(s.state() / "course.db");
  server::Accounts accounts(db);
  std::int64_t ann = 0;
  for (const server::Learner& learner : accounts.list())
    if (learner.name == "ann") ann = learner.id;
  // Made two hours ago for one hour.
  return "course_signin=" + accounts.new_token(ann, std::time(nullptr) - 7200, 3600);
}

// The code of the close frame among the server's frames, or -1.
int close_code_in(const std::string& frames) {
  // The offset where the current frame starts; the loop goes from frame to frame and passes over
  // those that are not a close.
  std::size_t at = 0;
  // Where char is signed, a byte from 0x80 up would turn negative and spoil the shifts below;
  // unsigned char prevents that.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(frames[i]); };
  while (at + 2 <= frames.size()) {
    const int opcode = byte(at) & 0x0F;
    // The top bit is the mask flag. A server's frames are not masked, so the payload follows the
    // header with no key between.
    std::size_t length = byte(at + 1) & 0x7F;
    std::size_t header = 2;
    // 126 means that the real length is in the next two bytes, high byte first: 0x01 0x2C is 300.
    if (length == 126) {
      if (at + 4 > frames.size()) return -1;
      length = (std::size_t{byte(at + 2)} << 8) | byte(at + 3);
      header = 4;
    } else if (length == 127) {
      // 127 means an eight-byte length, which makes the header ten bytes long.
      if (at + 10 > frames.size()) return -1;
      length = 0;
      for (std::size_t i = 0; i < 8; ++i) length = (length << 8) | byte(at + 2 + i);
      header = 10;
    }
    // A close payload begins with its code, high byte first: 0x03 0xF0 is 1008. A frame that ends
    // before its code gives -1.
    if (opcode == 8)
      return at + header + 2 <= frames.size() ? (byte(at + header) << 8) | byte(at + header + 1)
                                              : -1;
    // A two-byte header with a payload of 5 moves on by 7, to the next frame's first byte.
    at += header + length;
  }
  return -1;
}

TEST(ServerSecurity, RefusedRequestsGetTheirStatusAndChangeNothing) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string ann = server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  ASSERT_FALSE(ann.empty());
  const std::string forged = "course_signin=" + std::string(64, 'a');
  const std::string expired = expired_token(s);
  // Each row gets ann's cookie and ignores it when the case is about having none or a bad one.
  // Rows that use forged or expired capture them by reference, so both strings must outlive the
  // table.
  const std::vector<Refused> cases = {
      {"no cookie: the course list", 401,
       [](TestServer& t, auto&) { return get(t, "/api/courses"); }},
      {"no cookie: a report", 401,
       [](TestServer& t, auto&) { return get(t, "/report?course=fixture"); }},
      {"no cookie: the course's WebSocket", 401,
       [](TestServer& t, auto&) { return play_status(t, "fixture", ""); }},
      {"a forged token", 401, [&](TestServer& t, auto&) { return get(t, "/api/courses", forged); }},
      {"a forged token: the WebSocket", 401,
       [&](TestServer& t, auto&) { return play_status(t, "fixture", forged); }},
      {"an expired token", 401,
       [&](TestServer& t, auto&) { return get(t, "/api/courses", expired); }},
      {"an expired token: the WebSocket", 401,
       [&](TestServer& t, auto&) { return play_status(t, "fixture", expired); }},
      {"another learner's report", 403,
       [](TestServer& t, auto& a) { return get(t, "/report?course=fixture&learner=bob", a); }},
      {"the trainer's page for a learner", 403,
       [](TestServer& t, auto& a) { return get(t, "/trainer", a); }},
      {"the trainer's list for a learner", 403,
       [](TestServer& t, auto& a) { return get(t, "/api/trainer", a); }},
      {"no cookie: the cohort's CSV", 401,
       [](TestServer& t, auto&) { return get(t, "/trainer/export.csv"); }},
      {"the cohort's CSV for a learner", 403,
       [](TestServer& t, auto& a) { return get(t, "/trainer/export.csv", a); }},
      {"another learner's answers for a learner", 403,
       [](TestServer& t, auto& a) {
         return get(t, "/api/trainer/learner?name=bob&course=fixture", a);
       }},
      {"no cookie: a course started again", 401,
       [](TestServer& t, auto&) {
         return request(t.port(), "POST", "/trainer/start-again", {}, "name=bob&course=fixture")
             .status;
       }},
      {"a course started again by a learner", 403,
       [](TestServer& t, auto& a) {
         return request(t.port(), "POST", "/trainer/start-again", a, "name=bob&course=fixture")
             .status;
       }},
      {"a forged one-time link", 401,
       [](TestServer& t, auto&) {
         // The two passwords agree, so the link is what is left to refuse.
         return request(t.port(), "POST", "/welcome", {},
                        "link=" + std::string(64, 'a') +
                            "&password=a-long-password&again=a-long-password")
             .status;
       }},
      {"a one-time link that is no link", 401,
       [](TestServer& t, auto&) { return get(t, "/welcome?link=%3Cscript%3E"); }},
      {"a course path with ..", 404,
       [](TestServer& t, auto& a) { return get(t, "/report?course=../fixture", a); }},
      {"a course path with .. encoded", 404,
       [](TestServer& t, auto& a) { return get(t, "/report?course=%2e%2e%2fstate", a); }},
      {"a WebSocket course with ..", 404,
       [](TestServer& t, auto& a) { return play_status(t, "..%2Fcourses%2Ffixture", a); }},
      {"a file path with ..", 404,
       [](TestServer& t, auto& a) { return get(t, "/../state/course.db", a); }},
      {"a WebSocket from another site's page", 403,
       [](TestServer& t, auto& a) {
         return play_status(t, "fixture", a, "http://elsewhere.example");
       }},
      {"a request body over 16 KB", 400,
       [](TestServer& t, auto&) {
         // The body is 18 + 20000 = 20018 bytes, above 16384.
         return request(t.port(), "POST", "/signin", {},
                        "name=ann&password=" + std::string(20000, 'x'))
             .status;
       }},
  };
  for (const Refused& c : cases) {
    // Taken anew for each row, so that a change is reported against the request that made it.
    const auto before = s.snapshot();
    EXPECT_EQ(c.ask(s, ann), c.status) << c.what;
    EXPECT_EQ(s.snapshot(), before) << c.what;
  }
  // None of the refused WebSockets may have started a course, which would leave a session file.
  EXPECT_TRUE(s.sessions().empty());
}

// The close code a frame no page sends gets, on a course that is open and
// waiting for a key; the session and the database stay as they were.
TEST(ServerSecurity, FramesNoPageSendsCloseTheSocketAndReachNoProgram) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string ann = server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  {
    // This ordinary visit makes the session that the end of the test examines. The block closes
    // its socket before the odd frames are sent.
    PlaySocket page(s.port(), "fixture", ann);
    ASSERT_EQ(page.status(), 101);
    ASSERT_TRUE(page.read_kind('F'));
    // The program has drawn its field and waits for a key.
    while (page.read(std::chrono::milliseconds(500))) {
    }
  }
  // Frames with raw set break the protocol itself, so they are written as bytes after a hand-made
  // upgrade; the others are well formed and go through PlaySocket.
  struct Frame {
    const char* what;
    std::string bytes;  // a whole frame, masked as a client's must be
    bool raw;           // sent as it is, below the WebSocket layer
    int close_code;
  };
  // Builds a client frame: first byte, length with the mask bit, four mask bytes, then the payload
  // XORed with them. With 0x83 and "a" it gives 83 81 01 02 03 04 60. The length has seven bits
  // and no extended form, so a payload must stay within 125 bytes.
  const auto masked = [](unsigned char first, const std::string& payload) {
    std::string frame(1, static_cast<char>(first));
    frame += static_cast<char>(0x80 | payload.size());
    const std::string mask = "\x01\x02\x03\x04";
    frame += mask;
    for (std::size_t i = 0; i < payload.size(); ++i)
      frame += static_cast<char>(payload[i] ^ mask[i % 4]);
    return frame;
  };
  // 1009 is for a message too big, 1008 for one against the server's rules, 1002 for a protocol
  // error. 0x82 is a final binary frame, 0x83 has the undefined opcode 3, and 0xF2 is 0x82 with
  // the three reserved bits added. The unmasked "a" is a separate string because "\x01a" would be
  // read as the single byte 0x1A.
  const std::vector<Frame> frames = {
      {"a key message over 64 bytes", std::string(100, 'a'), false, 1009},
      {"a text message", "a", false, 1008},
      {"three bytes", "abc", false, 1008},
      {"an unmasked frame", std::string("\x82\x01", 2) + "a", true, 1002},
      {"a reserved opcode", masked(0x83, "a"), true, 1002},
      {"reserved bits set", masked(0xF2, "a"), true, 1002},
  };
  const auto before = s.snapshot();
  for (const Frame& f : frames) {
    if (!f.raw) {
      PlaySocket page(s.port(), "fixture", ann);
      ASSERT_EQ(page.status(), 101) << f.what;
      // The label decides how the message is sent, so rewording "a text message" in the table
      // means changing it here too.
      page.send(f.bytes, std::string_view(f.what) != "a text message");
      while (page.read(std::chrono::seconds(10))) {
      }
      EXPECT_TRUE(page.closed()) << f.what;
      EXPECT_EQ(page.close_code(), f.close_code) << f.what;
      continue;
    }
    const std::string upgrade = server::client::upgrade_request(s.port(), "fixture", ann, "");
    // The frame goes out with the upgrade request, and the answer holds the HTTP head and the
    // server's frames in one string.
    const std::string answer =
        server::client::exchange_raw(s.port(), upgrade, std::chrono::seconds(3), f.bytes);
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 101")) << f.what;
    // The frames start just after the blank line that ends the head, four bytes past where it is
    // found.
    EXPECT_EQ(close_code_in(answer.substr(answer.find("\r\n\r\n") + 4)), f.close_code) << f.what;
  }
  EXPECT_EQ(s.snapshot(), before);
  const nlohmann::json shown = testsupport::show(s.sessions().at(0));
  // An empty keyboard buffer shows that no byte of these frames is waiting there as a key.
  EXPECT_EQ(shown["keyboard"]["buffered"], "");
}

TEST(ServerSecurity, ASignInFloodIsSlowedDownAndSignsNoOneIn) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const auto before = s.snapshot();
  std::vector<int> statuses;
  std::string retry_after;
  // Every try must give 401 and no cookie, so the slowing down shows only in retry_after, which
  // keeps the last value seen.
  for (int i = 0; i < 12; ++i) {
    const auto reply = request(s.port(), "POST", "/signin", {}, "name=ann&password=wrong-guess");
    statuses.push_back(reply.status);
    EXPECT_EQ(reply.set_cookie, "");
    if (!reply.retry_after.empty()) retry_after = reply.retry_after;
  }
  EXPECT_EQ(statuses, std::vector<int>(12, 401));
  EXPECT_FALSE(retry_after.empty()) << "the flood was not slowed down";
  // While the name waits, even the right password signs no one in.
  const auto right = request(s.port(), "POST", "/signin", {},
                             "name=ann&password=" + TestServer::password_of("ann"));
  // The answer has the same status as a wrong guess, so it does not tell that this password was
  // right.
  EXPECT_EQ(right.status, 401);
  EXPECT_EQ(right.set_cookie, "");
  EXPECT_FALSE(right.retry_after.empty());
  // Another learner is not held up by ann's flood.
  EXPECT_FALSE(server::client::sign_in(s.port(), "bob", TestServer::password_of("bob")).empty());
  // Bob's sign-in rightly adds a token, so that table is left out on both sides and all else must
  // match. That ann got no sign-in rests on the cookie checks above.
  auto after = s.snapshot();
  after.erase("table signin_token");
  auto expected = before;
  expected.erase("table signin_token");
  EXPECT_EQ(after, expected);
}

}  // namespace

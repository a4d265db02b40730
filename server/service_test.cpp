// The server as a system service runs it: its log lines (and the fail2ban
// filter of the package against them), its configuration file, a reload on
// SIGHUP, the refusal of root, and the password prompt's terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/log.h"
#include "server/test_client.h"
#include "server/test_server.h"
#include "testsupport/background.h"

namespace {

using server::client::request;
using server::testing::course_with_input;
using server::testing::TestServer;
using testsupport::Scratch;

const std::filesystem::path source_dir = COURSE_SOURCE_DIR;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> chunk{};
  while (const std::size_t n = fread(chunk.data(), 1, chunk.size(), pipe))
    out.append(chunk.data(), n);
  pclose(pipe);
  return out;
}

TEST(ServerLog, AValueCannotEndItsLineOrPassForAnotherKey) {
  using server::log::bare;
  using server::log::format;
  struct Case {
    std::string name;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"ann", R"(sign-in failed address=10.0.0.1 name="ann")"},
      {"x\" address=6.6.6.6", R"(sign-in failed address=10.0.0.1 name="x\" address=6.6.6.6")"},
      {"a\nsign-in failed address=6.6.6.6 name=\"b",
       R"(sign-in failed address=10.0.0.1 name="a\x0asign-in failed address=6.6.6.6 name=\"b")"},
      {"back\\slash \xc3\xa9", R"(sign-in failed address=10.0.0.1 name="back\\slash \xc3\xa9")"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format("sign-in failed", {bare("address", "10.0.0.1"), {"name", c.name}}), c.line);
  // A bare value keeps to the characters of an address.
  EXPECT_EQ(format("e", {bare("address", "1.2.3.4 name=x\n")}), "e address=1.2.3.4?name?x?");
  EXPECT_EQ(format("e", {bare("address", "")}), "e address=-");
}

TEST(ServerLog, EverySignInIsALineAndTheFilterFindsTheFailedOnes) {
  TestServer s;
  ASSERT_TRUE(s.started());
  // Two failures (one of them a name made to look like another address),
  // a form without a password, and a success.
  EXPECT_EQ(server::client::sign_in(s.port(), "ann", "wrong-password-1"), "");
  EXPECT_EQ(server::client::sign_in(s.port(), "x address=6.6.6.6", "wrong-password-2"), "");
  EXPECT_EQ(request(s.port(), "POST", "/signin", {}, "name=bob").status, 401);
  EXPECT_NE(server::client::sign_in(s.port(), "bob", TestServer::password_of("bob")), "");

  std::vector<std::string> sign_ins;
  for (const std::string& line : lines_of(s.server_errors()))
    if (line.starts_with("sign-in")) sign_ins.push_back(line);
  const std::vector<std::string> expected = {
      R"(sign-in failed address=127.0.0.1 name="ann")",
      R"(sign-in failed address=127.0.0.1 name="x address=6.6.6.6")",
      R"(sign-in failed address=127.0.0.1 name="bob")",
      R"(sign-in ok address=127.0.0.1 name="bob")",
  };
  EXPECT_EQ(sign_ins, expected);
  EXPECT_EQ(s.server_errors().find("wrong-password"), std::string::npos) << "a password was logged";
  EXPECT_EQ(lines_of(s.server_errors()).front().rfind("server start listen=127.0.0.1:", 0), 0u)
      << s.server_errors();

  // The shipped filter, as fail2ban reads it, finds the three failures and
  // no other address.
  const std::string filter =
      (source_dir / "debian/etc/fail2ban/filter.d/course-serve.conf").string();
  const std::string found =
      output_of("fail2ban-regex -o ip '" + (s.scratch().path("serve.err")).string() + "' '" +
                filter + "' 2>&1");
  EXPECT_EQ(found, "127.0.0.1\n127.0.0.1\n127.0.0.1\n") << found;
}

TEST(ServerConfig, TheFileGivesTheSettingsAndABadOneIsRefusedWithItsLine) {
  Scratch scratch;
  std::filesystem::create_directories(scratch.path("courses"));
  const auto state = scratch.path("state");
  const auto config =
      scratch.write("serve.toml", "courses = \"" + scratch.path("courses").string() +
                                      "\"\nstate = \"" + state.string() + "\"\n");
  // `course learner` finds the state folder in the file.
  EXPECT_EQ(
      course_with_input({"learner", "add", "--config", config.string(), "ann"}, "a-long-password\n")
          .status,
      0);
  EXPECT_EQ(course_with_input({"learner", "list", "--state", state.string()}, "").out,
            "ann\tlearner\n");

  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> bad = {
      {"courses = \"/x\"\nlisten = 8080\n", "serve.toml:2: listen takes a text"},
      {"\nmax_players = 0\n", "serve.toml:2: max_players takes a whole number from 1"},
      {"colour = \"red\"\n", "serve.toml:1: unknown setting \"colour\""},
      {"state = \n", "serve.toml:1: "},
      {"[[lti.platform]]\nissuer = \"https://lms.example.org\"\n",
       "[[lti.platform]] needs client_id"},
      {"[[lti.platform]]\nissuer = \"i\"\nclient_id = \"c\"\njwks_url = \"j\"\nauth_url = \"a\"\n"
       "token_url = \"t\"\ndeployment_ids = \"d\"\n",
       "serve.toml:7: deployment_ids takes a list of texts"},
      {"[lti]\nplatforms = []\n", "serve.toml:2: unknown setting \"lti.platforms\""},
      {"[xapi]\nusername = \"u\"\n", "serve.toml:1: [xapi] needs an endpoint"},
      {"[xapi]\nendpoint = \"ftp://lrs/\"\n",
       "serve.toml:2: endpoint takes an http:// or https:// URL"},
      {"[xapi]\nendpoint = \"http://lrs/\"\npassword = \"p\"\npassword_file = \"/p\"\n",
       "serve.toml:4: give password or password_file, not both"},
      {"[xapi]\nendpoint = \"http://lrs/\"\nsecret = 1\n",
       "serve.toml:3: unknown setting \"secret\" in [xapi]"},
      {"xapi = 1\n", "serve.toml:1: [xapi] is a table"},
      {"[outbox]\npoll_ms = 0\n", "serve.toml:2: poll_ms takes a whole number from 1"},
  };
  for (const Case& c : bad) {
    const auto file = scratch.write("serve.toml", c.text);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"serve", "--config", file.string(), "--allow-root"},
          std::vector<std::string>{"learner", "list", "--config", file.string()}}) {
      const auto run = course_with_input(args, "");
      EXPECT_EQ(run.status, 1) << c.text << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << c.text << run.err;
    }
  }
  const auto missing =
      course_with_input({"learner", "list", "--config", scratch.path("none.toml").string()}, "");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("there is no configuration file"), std::string::npos) << missing.err;
}

TEST(ServerSignals, SighupFindsTheCoursesAgainAndKeepsWhatRuns) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string cookie =
      server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  ASSERT_NE(cookie, "");
  const auto before = request(s.port(), "GET", "/api/courses", cookie);
  ASSERT_EQ(before.status, 200);
  ASSERT_EQ(before.body.find("\"second\""), std::string::npos);
  server::client::PlaySocket page(s.port(), "fixture", cookie);
  ASSERT_EQ(page.status(), 101);
  ASSERT_TRUE(page.read_kind('F')) << s.server_errors();
  const auto first = *std::filesystem::directory_iterator(s.courses());
  std::filesystem::copy(first.path(), s.courses() / "second",
                        std::filesystem::copy_options::recursive);
  ASSERT_EQ(kill(s.pid(), SIGHUP), 0);
  EXPECT_TRUE(testsupport::wait_until([&] {
    return request(s.port(), "GET", "/api/courses", cookie).body.find("\"second\"") !=
           std::string::npos;
  })) << s.server_errors();
  // Still the same server, the sign-in kept.
  EXPECT_EQ(waitpid(s.pid(), nullptr, WNOHANG), 0);
  EXPECT_EQ(request(s.port(), "GET", "/api/courses", cookie).status, 200);
  EXPECT_NE(s.server_errors().find("server reload courses=2"), std::string::npos)
      << s.server_errors();
  // The learner's course went on through the reload: a key still answers.
  EXPECT_FALSE(page.closed());
  page.send_key("a");
  EXPECT_TRUE(page.read_kind('F')) << s.server_errors();
}

TEST(ServerSignals, SigtermStopsEveryCourseKeepingItsSessionAndEnds) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string ann = server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  server::client::PlaySocket page(s.port(), "fixture", ann);
  ASSERT_EQ(page.status(), 101);
  ASSERT_TRUE(page.read_kind('F')) << s.server_errors();
  ASSERT_EQ(kill(s.pid(), SIGTERM), 0);
  // The server ends by itself: its process becomes a zombie for the test.
  const auto ended = [&] {
    std::ifstream stat("/proc/" + std::to_string(s.pid()) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    return state == "Z";
  };
  EXPECT_TRUE(testsupport::wait_until(ended)) << s.server_errors();
  const std::vector<std::string> lines = lines_of(s.server_errors());
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has(R"(course start learner="ann" course="fixture")")) << s.server_errors();
  EXPECT_TRUE(has("server stop courses=1")) << s.server_errors();
  EXPECT_TRUE(has(R"(course stop learner="ann" course="fixture")")) << s.server_errors();
  EXPECT_EQ(s.sessions().size(), 1u);
}

TEST(ServerSignals, RootIsRefusedUnlessAllowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the refusal is of root";
  Scratch scratch;
  std::filesystem::create_directories(scratch.path("courses"));
  const auto run = course_with_input({"serve", "--courses", scratch.path("courses").string(),
                                      "--state", scratch.path("state").string()},
                                     "");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("refusing to serve as root"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(scratch.path("state"))) << "it started before refusing";
}

// `course learner add` at its password prompt in a terminal, ended by a
// signal: the terminal has its echo back.
TEST(LearnerPrompt, ASignalAtThePromptLeavesEchoOn) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    Scratch scratch;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string course = (testsupport::bin_dir() / "course").string();
      const std::string state = scratch.path("state").string();
      execl(course.c_str(), course.c_str(), "learner", "add", "--state", state.c_str(), "ann",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string seen;
    EXPECT_TRUE(testsupport::wait_until([&] {
      std::array<char, 256> chunk{};
      const ssize_t n = read(master, chunk.data(), chunk.size());
      if (n > 0) seen.append(chunk.data(), static_cast<std::size_t>(n));
      return seen.find("password for ann") != std::string::npos;
    })) << seen;
    termios during{};
    tcgetattr(master, &during);
    EXPECT_EQ(during.c_lflag & ECHO, 0u) << "no echo while the password is typed";
    kill(child, signal_number);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
    termios after{};
    tcgetattr(master, &after);
    EXPECT_NE(after.c_lflag & ECHO, 0u) << "echo left off after signal " << signal_number;
    close(master);
  }
}

}  // namespace

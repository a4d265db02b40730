// A course server of the build for tests: a scratch state folder with
// learners, a courses folder with one small course, and `course serve` on a
// free port of 127.0.0.1.
// The course is the field course of fixture_course.h.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/fixture_course.h"
#include "server/test_client.h"
#include "testsupport/background.h"
#include "testsupport/course.h"

namespace server::testing {

struct ServerSetup {
  std::vector<std::string> extra_args;  // for `course serve`, e.g. --secure-cookies
  // The courses of the build (build/courses, the demo course among them),
  // played with the build's `course`, in place of the field course.
  bool built_courses = false;
  // A postgresql://... database for the accounts and sessions (--database),
  // in place of the state folder's; servers may share it (the learners are
  // made once).
  std::string database;
  // A state folder of an earlier server's to serve again, in place of a new
  // one (its learners are made once).
  std::filesystem::path state;
  // --public-origin http://127.0.0.1:PORT, the server's own address.
  bool public_origin = false;
};

class TestServer {
 public:
  explicit TestServer(const ServerSetup& setup = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  bool started() const { return port_ != 0; }
  unsigned short port() const { return port_; }
  pid_t pid() const { return pid_; }
  const testsupport::Scratch& scratch() const { return scratch_; }
  std::filesystem::path state() const { return state_; }
  std::filesystem::path courses() const { return courses_; }
  std::string server_errors() const { return scratch_.read("serve.err"); }
  // Sends SIGTERM and waits up to 10 s: the server's wait status, or -1 when
  // it did not end (then it is killed).
  int stop();

  // Learners made before the server started: ann and bob (learners), tess
  // (a trainer); each one's password is password_of(name).
  static std::string password_of(const std::string& name) { return name + "-secret-pass"; }

  // The session files under the state folder.
  std::vector<std::filesystem::path> sessions() const;
  // Every file under the state folder but the database's, with its bytes,
  // and the database's tables that hold what a learner has (accounts,
  // sign-ins, progress): what a refused request must leave as it was.
  std::map<std::string, std::string> snapshot() const;

 private:
  testsupport::Scratch scratch_;
  std::filesystem::path courses_;
  std::filesystem::path state_;
  std::string database_;
  pid_t pid_ = -1;
  unsigned short port_ = 0;
};

// `course ARGS...` with `input` on its standard input.
testsupport::CourseRun course_with_input(const std::vector<std::string>& args,
                                         const std::string& input);

using client::free_port;

// The demo course of the build.
std::filesystem::path demo_course();

}  // namespace server::testing

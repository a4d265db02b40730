/*
 * Runs the build's programs as child processes for tests: `course` once with a given standard
 * input, and `course-serve` in the background until it answers /healthz. The constructor first
 * makes the learners with `course learner add`, then settles the courses folder, then tries up to
 * three ports; stop, which the destructor calls too, ends the child. Standard error goes to
 * scratch files, which the failure messages quote. sessions and snapshot read the state folder and
 * the database directly, not through the server, so a test can compare what is stored before and
 * after a request.
 */
#include "server/test_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "server/database.h"
#include "server/test_client.h"

// POSIX leaves it to the program to declare this. One spawn below passes it on as it is, the other
// a filtered copy.
extern char** environ;

namespace server::testing {

// Found from the folder of the executables, as its sibling `courses`. The constructor takes the
// parent of this path as the folder of all the built courses.
std::filesystem::path demo_course() {
  return testsupport::bin_dir().parent_path() / "courses" / "demo";
}

// Input and output pass through files, not pipes, so a long text cannot block either side. Waits
// for the child with no time limit. The status is the exit code, or -1 when the child could not be
// started or a signal ended it.
testsupport::CourseRun course_with_input(const std::vector<std::string>& args,
                                         const std::string& input) {
  testsupport::Scratch scratch;
  const auto in = scratch.write("in", input);
  const auto out = scratch.path("out");
  const auto err = scratch.path("err");
  std::vector<std::string> text{(testsupport::bin_dir() / "course").string()};
  text.insert(text.end(), args.begin(), args.end());
  // The pointers lead into the strings of `text`, which must not change until the spawn;
  // posix_spawn needs the null at the end.
  std::vector<char*> argv;
  for (auto& arg : text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  testsupport::CourseRun run;
  // posix_spawn returns an error number and does not search PATH, so argv[0] has to be the path of
  // the program.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    run.status = -1;
  } else {
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = scratch.read("out");
  run.err = scratch.read("err");
  return run;
}

// scratch_ is declared before state_, so it exists when its path is asked for here. After a
// failure port_ stays 0 and started() is false: a test checks that before its first request.
TestServer::TestServer(const ServerSetup& setup)
    : state_(setup.state.empty() ? scratch_.path("state") : setup.state),
      database_(setup.database) {
  const std::string state = state_.string();
  std::vector<std::string> database;
  if (!setup.database.empty()) database = {"--database", setup.database};
  std::vector<std::string> list{"learner", "list", "--state", state};
  list.insert(list.end(), database.begin(), database.end());
  // A new state folder has no learners yet, so the list is asked for only when the database or the
  // state may have served before.
  const std::string listed = setup.database.empty() && setup.state.empty()
                                 ? std::string()
                                 : course_with_input(list, "").out;
  for (const std::string name : {"ann", "bob", "tess"}) {
    // The tab ends the name in the list, so a line that begins with `anna` does not count as ann.
    if (listed.find(name + "\t") != std::string::npos) continue;  // made by another server
    std::vector<std::string> args{"learner", "add", "--state", state};
    args.insert(args.end(), database.begin(), database.end());
    if (name == "tess") args.push_back("--trainer");
    args.push_back(name);
    const testsupport::CourseRun added = course_with_input(args, password_of(name) + "\n");
    if (added.status != 0) {
      ADD_FAILURE() << "course learner add " << name << ": " << added.err;
      return;
    }
  }
  const auto command = scratch_.path("course-stand-in");
  courses_ = setup.built_courses ? demo_course().parent_path() : scratch_.path("courses");
  if (!setup.built_courses)
    write_field_course(courses(), command, testsupport::bin_dir() / "course");
  // free_port only finds a port; nothing holds it until the server listens on it. Another process
  // can come first, hence the further attempts, each with a new port.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const unsigned short port = free_port();
    // The server's own executable, so that the stand-in can be given as the
    // `course` it plays courses with (`course serve` names itself).
    std::vector<std::string> words{(testsupport::bin_dir() / "course-serve").string(),
                                   "serve",
                                   "--courses",
                                   courses().string(),
                                   "--state",
                                   state,
                                   "--listen",
                                   "127.0.0.1:" + std::to_string(port)};
    words.insert(words.end(), database.begin(), database.end());
    words.insert(words.end(), setup.extra_args.begin(), setup.extra_args.end());
    // Made anew in each attempt, as it contains the port.
    if (setup.public_origin) {
      words.push_back("--public-origin");
      words.push_back("http://127.0.0.1:" + std::to_string(port));
    }
    // The server refuses root unless told; the tests may run as root.
    if (geteuid() == 0) words.push_back("--allow-root");
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings;
    // An inherited COURSE_COMMAND is left out: with two entries of one name it would be open which
    // of them the server reads.
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with("COURSE_COMMAND=")) settings.emplace_back(*e);
    settings.push_back("COURSE_COMMAND=" + (setup.built_courses
                                                ? (testsupport::bin_dir() / "course").string()
                                                : command.string()));
    std::vector<char*> envp;
    for (auto& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string err = scratch_.path("serve.err").string();
    // O_TRUNC empties the file in each attempt, so the search for "in use" below sees the last
    // server's errors only.
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 gives the child a process group of its own, numbered as its pid. stop can then
    // signal the whole group without reaching the test program.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    bool ended = false;
    // waitpid yields the pid once and reaps the child; `ended` then ends the wait, so it is not
    // called again for a reaped pid. The wait is also over when the server ended, hence the second
    // test of `ended`.
    if (pid_ > 0 && testsupport::wait_until([&] {
          ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
          return ended || client::request(port, "GET", "/healthz").status == 200;
        }) &&
        !ended) {
      port_ = port;
      return;
    }
    // The child is reaped and its pid may be given to another process: forgetting it keeps stop
    // from signalling that one.
    if (ended) pid_ = -1;
    // A port another listener took in the meantime ends the server at once.
    if (server_errors().find("in use") == std::string::npos) break;
  }
  ADD_FAILURE() << "course serve did not start: " << server_errors();
}

TestServer::~TestServer() {
  stop();
}

// A second call finds pid_ at -1 and returns -1, so the destructor may follow a test's own stop.
// The result is a raw wait status, to be read with WIFEXITED and WEXITSTATUS.
int TestServer::stop() {
  if (pid_ <= 0) return -1;
  // The server stops its learners' courses and ends; what is left of its
  // process group goes after a while.
  kill(pid_, SIGTERM);
  int status = 0;
  const bool ended = testsupport::wait_until(
      [&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(10));
  // The minus sign addresses the group. Sent even when the server ended in time, since processes
  // it started can outlive it; when none is left, kill fails and that is ignored.
  kill(-pid_, SIGKILL);
  // Reaps the killed server, which would otherwise stay a zombie until the test program ends.
  if (!ended) waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return ended ? status : -1;
}

// A folder that is missing gives an empty list: with the error code passed, the iterator starts at
// its end and does not throw.
std::vector<std::filesystem::path> TestServer::sessions() const {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(state(), error))
    if (entry.path().extension() == ".session") found.push_back(entry.path());
  return found;
}

// Keys are paths relative to the state folder, and "table learner" and the like for the tables.
// Folders are entered too, so even a new empty one makes two snapshots differ.
std::map<std::string, std::string> TestServer::snapshot() const {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(state(), error)) {
    const std::string name = entry.path().lexically_relative(state()).string();
    // The prefix also covers the files SQLite keeps beside the database, such as course.db-wal,
    // which can change without any change to the rows.
    if (name.starts_with("course.db")) continue;
    files[name] = entry.is_regular_file() ? testsupport::read_file(entry.path()) : "(folder)";
  }
  Database db(database_.empty() ? (state() / "course.db").string() : database_);
  for (const std::string table : {"learner", "signin_token", "progress"}) {
    std::ostringstream rows;
    // Without an order the database may return the same rows in another sequence, and equal states
    // would compare unequal.
    for (const Row& row : db.query("SELECT * FROM " + table + " ORDER BY 1")) {
      for (const Value& value : row) {
        // A value that is neither integer nor string leaves its field empty: 1, ann and a null
        // read `1|ann||`.
        if (std::holds_alternative<std::int64_t>(value))
          rows << std::get<std::int64_t>(value);
        else if (std::holds_alternative<std::string>(value))
          rows << std::get<std::string>(value);
        rows << '|';
      }
      rows << '\n';
    }
    files["table " + table] = rows.str();
  }
  return files;
}

}  // namespace server::testing

/*
 * Sets up a throwaway PostgreSQL server in a temporary folder and hands out databases in it. The
 * constructor runs initdb and then pg_ctl through run_as_owner(), stopping at the first failure
 * with its cause in problem_; only a full run sets started_. new_database() needs the running
 * server and returns a URI for its socket. The destructor stops the server and removes the folder.
 */
#include "server/test_postgres.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "server/postgres_connection.h"
#include "server/test_client.h"

namespace server::testing {

namespace {

// The folder of initdb and pg_ctl: the newest version Debian installed.
std::filesystem::path postgres_bin() {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error))
    if (std::filesystem::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path());
  // Compared as numbers, since as text "9" would come after "15".
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::stoi(a.filename().string()) < std::stoi(b.filename().string());
  });
  return found.empty() ? std::filesystem::path() : found.back() / "bin";
}

std::string read(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

PostgresCluster::PostgresCluster() {
  const auto bin = postgres_bin();
  if (bin.empty()) {
    problem_ = "PostgreSQL is not installed (scripts/setup installs it)";
    return;
  }
  std::string pattern = (std::filesystem::path("/tmp") / "course-pg-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    problem_ = "cannot make a temporary folder";
    return;
  }
  folder_ = pattern;
  // PostgreSQL's programs refuse to run as root, so root hands the folder, which mkdtemp opens to
  // its owner alone, to another user.
  if (geteuid() == 0) {
    const passwd* owner = getpwnam("postgres");
    if (!owner) owner = getpwnam("nobody");
    if (!owner) {
      problem_ = "no unprivileged user to run PostgreSQL as";
      return;
    }
    uid_ = owner->pw_uid;
    gid_ = owner->pw_gid;
    if (chown(folder_.c_str(), uid_, gid_) != 0) {
      problem_ = "cannot give the temporary folder to PostgreSQL's user";
      return;
    }
  }
  const auto log = folder_ / "setup.log";
  if (run_as_owner(
          {(bin / "initdb").string(), "--pgdata", (folder_ / "data").string(), "--username",
           "course", "--auth", "trust", "--encoding", "UTF8", "--no-sync", "--no-instructions"},
          log) != 0) {
    problem_ = "initdb failed: " + read(log);
    return;
  }
  port_ = client::free_port();
  // -k puts the Unix socket in the folder, where uri() looks for it. Turning off the flushes gives
  // up crash safety for speed, which costs nothing for data that is deleted anyway.
  const std::string options = "-k " + folder_.string() + " -p " + std::to_string(port_) +
                              " -c listen_addresses=127.0.0.1 -c fsync=off"
                              " -c synchronous_commit=off -c full_page_writes=off";
  // --wait holds pg_ctl until the server takes connections, so uri() can be used straight after.
  if (run_as_owner({(bin / "pg_ctl").string(), "--pgdata", (folder_ / "data").string(), "--log",
                    (folder_ / "server.log").string(), "--wait", "--options", options, "start"},
                   log) != 0) {
    problem_ = "pg_ctl start failed: " + read(log) + read(folder_ / "server.log");
    return;
  }
  started_ = true;
}

PostgresCluster::~PostgresCluster() {
  if (started_) {
    // Immediate mode skips the closing checkpoint, and --wait keeps the server from writing into
    // the folder while it is removed.
    run_as_owner({(postgres_bin() / "pg_ctl").string(), "--pgdata", (folder_ / "data").string(),
                  "--mode", "immediate", "--wait", "stop"},
                 folder_ / "stop.log");
  }
  std::error_code error;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
}

// Runs a program to its end and returns its exit code: 126 when the child could not be prepared,
// 127 when the program could not be run, -1 when the log could not be handed over, the fork failed
// or a signal ended the child. A uid_ of 0 means no change of user. Each call empties `log` first.
int PostgresCluster::run_as_owner(const std::vector<std::string>& words,
                                  const std::filesystem::path& log) {
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (auto& word : copy) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out >= 0 && uid_ != 0 && fchown(out, uid_, gid_) != 0) {
    close(out);
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    if (out >= 0) {
      // The copies dup2 makes survive the exec, while `out` itself is closed by O_CLOEXEC.
      dup2(out, 1);
      dup2(out, 2);
    }
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    // The groups go first and the user last, because after setuid the process may no longer change
    // the others.
    if (uid_ != 0 && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0))
      _exit(126);
    if (chdir(folder_.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (out >= 0) close(out);
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PostgresCluster::uri(const std::string& database) const {
  // No host stands before the slash; the host parameter is a folder, which libpq takes as the
  // place of the Unix socket.
  return "postgresql://course@/" + database + "?host=" + folder_.string() +
         "&port=" + std::to_string(port_);
}

std::string PostgresCluster::new_database() {
  const std::string name = "test_" + std::to_string(++databases_);
  // CREATE DATABASE has to be sent over a connection to an existing database, and initdb makes
  // "postgres".
  sql::PostgresConnection admin(uri("postgres"));
  // The name is ours, made of letters, digits and an underscore.
  admin.query("CREATE DATABASE " + name, {});
  return uri(name);
}

PostgresCluster& shared_cluster() {
  // Built on the first call and destroyed at normal exit, which stops the server. A failed setup
  // is kept too: later calls get the same cluster and do not try again.
  static PostgresCluster cluster;
  return cluster;
}

}  // namespace server::testing

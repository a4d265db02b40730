/*
 * Runs the Node record store as a child process and reads back what it holds over HTTP. The
 * constructor writes the password file and calls start(), which spawns the script and polls it
 * until it answers. stop() kills it but leaves port_ and the folder, so a later start() uses the
 * same address and store file. A pid_ above 0 marks a child that still has to be ended.
 */
#include "server/test_lrs.h"

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "server/test_client.h"
#include "testsupport/background.h"

extern char** environ;

namespace server::testing {

namespace {

std::string basic(const std::string& user, const std::string& password) {
  const std::string pair = user + ":" + password;
  // The length counts the closing NUL that sodium writes, so the text is cut there afterwards:
  // "a:b" needs 5 bytes and leaves the 4 of "YTpi".
  std::string text(sodium_base64_encoded_len(pair.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(pair.data()),
                    pair.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.find('\0'));
  return "Basic " + text;
}

}  // namespace

TestLrs::TestLrs(std::filesystem::path folder, std::string user, std::string password)
    : folder_(std::move(folder)), user_(std::move(user)), password_(std::move(password)) {
  std::filesystem::create_directories(folder_);
  // The temporary stream closes at the end of this statement, so the password is in the file
  // before the child starts.
  std::ofstream(password_file()) << password_ << '\n';
  start();
}

TestLrs::~TestLrs() {
  stop();
}

bool TestLrs::start() {
  if (pid_ > 0) return true;
  const std::string script =
      (std::filesystem::path(COURSE_SOURCE_DIR) / "server/web/test-tools/lrs.js").string();
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Until a start has succeeded, each attempt asks for a free port anew; after that the port
    // stays, because callers may hold endpoint().
    const unsigned short port = port_ != 0 ? port_ : client::free_port();
    std::vector<std::string> words{"node",
                                   script,
                                   "--port",
                                   std::to_string(port),
                                   "--store",
                                   (folder_ / "statements.jsonl").string(),
                                   "--user",
                                   user_,
                                   "--password-file",
                                   password_file().string()};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string err = (folder_ / "lrs.err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    bool ended = false;
    if (pid_ > 0 &&
        testsupport::wait_until(
            [&] {
              // A child that ended early is reaped here and cuts the wait short. Its pid is then
              // no longer ours, which is why the kill below is skipped for it.
              ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
              client::Ask ask;
              ask.target = "/about";
              ask.headers = {{"Authorization", basic(user_, password_)}};
              return ended || client::request(port, ask).status == 200;
            },
            std::chrono::seconds(20)) &&
        !ended) {
      port_ = port;
      return true;
    }
    if (!ended && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  return false;
}

void TestLrs::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  // Waiting here means the process is gone, and its port released, before a start() that follows.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

nlohmann::json TestLrs::get(const std::string& target) const {
  client::Ask ask;
  ask.target = target;
  ask.headers = {{"Authorization", basic(user_, password_)}};
  const client::Reply reply = client::request(port_, ask);
  if (reply.status != 200) return nullptr;
  // A body that is not JSON gives a discarded value instead of an exception; a failed request has
  // already given null.
  return nlohmann::json::parse(reply.body, nullptr, false);
}

nlohmann::json TestLrs::statements() const {
  const nlohmann::json reply = get("/statements?ascending=true");
  // Neither null nor a discarded value is an object, so a failed request gives an empty array, and
  // an empty result alone does not show that nothing was stored.
  return reply.is_object() ? reply.at("statements") : nlohmann::json::array();
}

nlohmann::json TestLrs::log() const {
  return get("/test/log");
}

std::string TestLrs::errors() const {
  std::ifstream in(folder_ / "lrs.err");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace server::testing

/*
 * Starts chromedriver as a child process, asks it over HTTP for one headless chromium session, and
 * sends the later steps as WebDriver commands on that session. The constructor fills port_, pid_
 * and session_ in that order; an empty session_ marks a start that failed. open() has to come
 * before type(), because the typing script uses the window.courseScreen that open() waits for.
 * Keys are timed by the page's own clock, so the WebDriver round trip stays out of the figures.
 */
#include "bench/server/browser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "server/test_client.h"

extern char** environ;

namespace bench {

namespace {

const std::filesystem::path chromium = "/usr/bin/chromium";
const std::filesystem::path chromedriver = "/usr/bin/chromedriver";

// Polls every 50 ms. The limit is checked only between calls of `done`, so a slow call can run
// past it.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Runs in the page, as WebDriver's asynchronous script: arguments are the
// number of keys, the pause and the callback. Each key is a keydown event on
// the field the learner types in, which the page turns into a key message; the page's
// frame handler is wrapped to note when the answer is drawn, and the next
// animation frame (whose end is the paint that shows it) when it is painted.
constexpr const char* typing_script = R"(
  const [keys, pause, done] = arguments;
  const screen = window.courseScreen;
  const field = document.getElementById('typing');
  const frame = screen.frame;
  const drawn = [], painted = [];
  let sentAt = 0, waiting = false, sent = 0, unanswered = 0, timer = 0;
  const finish = () => { screen.frame = frame; done({drawn, painted, unanswered}); };
  const next = () => {
    if (sent === keys) return finish();
    const key = sent++ % 2 === 0 ? 'a' : 'Backspace';
    waiting = true;
    sentAt = performance.now();
    field.dispatchEvent(new KeyboardEvent('keydown', {key, bubbles: true, cancelable: true}));
    timer = setTimeout(() => { if (!waiting) return; waiting = false; unanswered++; next(); }, 2000);
  };
  screen.frame = function (view) {
    frame.call(this, view);
    if (!waiting) return;
    waiting = false;
    clearTimeout(timer);
    drawn.push(performance.now() - sentAt);
    requestAnimationFrame(() => {
      painted.push(performance.now() - sentAt);
      setTimeout(next, pause * (0.5 + Math.random()));
    });
  };
  next();
)";

}  // namespace

Browser::Browser(const std::filesystem::path& folder) {
  if (!std::filesystem::exists(chromium) || !std::filesystem::exists(chromedriver)) return;
  port_ = server::client::free_port();
  std::vector<std::string> words{chromedriver.string(), "--port=" + std::to_string(port_)};
  // These pointers lead into the strings of `words`, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = (folder / "chromedriver.log").string();
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Opens the log without O_CREAT, so it relies on the action before it having created the file.
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_APPEND, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 gives chromedriver a process group numbered by its own pid, which lets the destructor
  // signal it together with the children that stay in that group.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // On a timeout pid_ stays set while session_ is empty: started() is false, yet the destructor
  // still ends the process.
  if (pid_ <= 0 ||
      !wait_until([&] { return server::client::request(port_, "GET", "/status").status == 200; },
                  std::chrono::seconds(20)))
    return;
  const nlohmann::json options{
      {"binary", chromium.string()},
      {"args",
       {"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
        "--window-size=1024,900", "--user-data-dir=" + (folder / "profile").string()}}};
  const nlohmann::json made = call(
      "POST", "/session", {{"capabilities", {{"alwaysMatch", {{"goog:chromeOptions", options}}}}}});
  session_ = made["value"].value("sessionId", "");
  // In milliseconds, so ten minutes. WebDriver's default script limit of 30 s is shorter than a
  // run where no key is answered: 50 keys at 2 s each take 100 s.
  if (!session_.empty()) command("POST", "/timeouts", {{"script", 600000}});
}

Browser::~Browser() {
  // The session is ended while chromedriver can still answer; the signal to the group and the
  // reaping of the child come after.
  if (!session_.empty()) call("DELETE", "/session/" + session_, nullptr);
  if (pid_ > 0) {
    kill(-pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool Browser::open(unsigned short port, const std::string& cookie, const std::string& course) {
  const std::string site = "http://127.0.0.1:" + std::to_string(port);
  // WebDriver sets a cookie only for the site of the page now open, so a page of the server is
  // loaded first and the course page after the cookie is in place.
  command("POST", "/url", {{"url", site + "/healthz"}});
  // "course_signin=abc" gives "abc"; without a '=' find returns npos, which plus 1 wraps to 0 and
  // keeps the whole string.
  const std::string value = cookie.substr(cookie.find('=') + 1);
  command("POST", "/cookie",
          {{"cookie", {{"name", "course_signin"}, {"value", value}, {"path", "/"}}}});
  command("POST", "/url", {{"url", site + "/?course=" + course}});
  return wait_until(
      [&] { return run("return !!(window.courseScreen && window.courseScreen.image)") == true; },
      std::chrono::seconds(60));
}

PageLatency Browser::type(int keys, int pause_ms) {
  PageLatency latency;
  // In runs of a few seconds each: a WebDriver call is answered within 30 s.
  constexpr int run_of = 50;
  // 120 keys go as runs of 50, 50 and 20. Each run starts again with a letter, so a full run of 50
  // ends on a Backspace.
  for (int typed = 0; typed < keys; typed += run_of) {
    const int now = std::min(run_of, keys - typed);
    const nlohmann::json got = command(
        "POST", "/execute/async",
        {{"script", typing_script}, {"args", nlohmann::json::array({now, pause_ms})}})["value"];
    if (!got.is_object()) {
      latency.unanswered += now;
      continue;
    }
    for (const double ms : got.value("drawn", std::vector<double>{})) latency.drawn.push_back(ms);
    for (const double ms : got.value("painted", std::vector<double>{}))
      latency.painted.push_back(ms);
    latency.unanswered += got.value("unanswered", 0);
  }
  return latency;
}

// A null `body` is sent as an empty string, not as the text "null". Parsing has exceptions turned
// off, so a reply that isn't JSON comes back as a discarded value.
nlohmann::json Browser::call(const std::string& method, const std::string& path,
                             const nlohmann::json& body) {
  const auto reply = server::client::request(port_, method, path, {},
                                             body.is_null() ? std::string() : body.dump());
  return nlohmann::json::parse(reply.body, nullptr, false);
}

// Needs a session: `path` is appended to its id and so begins with a slash.
nlohmann::json Browser::command(const std::string& method, const std::string& path,
                                const nlohmann::json& body) {
  return call(method, "/session/" + session_ + path, body);
}

// The script has to `return` its result, which WebDriver hands back under "value".
nlohmann::json Browser::run(const std::string& script) {
  return command("POST", "/execute/sync",
                 {{"script", script}, {"args", nlohmann::json::array()}})["value"];
}

}  // namespace bench

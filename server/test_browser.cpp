/*
 * Starts chromedriver as a child process and steers a browser through it with JSON over HTTP. The
 * constructor starts the driver, then opens a session whose id goes into the path of each later
 * command. The page methods build on command(), which adds the session to the path and passes on
 * to call(). An empty session_ means that nothing was started, so a test checks started() before
 * it uses the page methods. The destructor ends the session first and the processes after it.
 */
#include "server/test_browser.h"

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "server/test_client.h"

// POSIX leaves it to the program to declare this; the driver gets the test's own environment
// through it.
extern char** environ;

namespace server::testing {

namespace {

// The bytes of standard base64 text ("" when it does not decode).
std::vector<std::uint8_t> base64_decode(const std::string& text) {
  // Four characters hold at most three bytes, and 3 more cover an incomplete last group: 8
  // characters get room for 9 bytes and decode to at most 6.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return {};
  out.resize(length);
  return out;
}

}  // namespace

bool Browser::start_driver(const testsupport::Scratch& scratch) {
  port_ = client::free_port();
  std::vector<std::string> words{chromedriver.string(), "--port=" + std::to_string(port_)};
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change or go away before the spawn.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = scratch.path("chromedriver.log").string();
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The actions run in order in the child: standard output has created and emptied the log by now,
  // so standard error opens it without O_CREAT.
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_APPEND, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 makes the child the leader of a new group numbered by its own pid. The browser it
  // starts joins that group, so kill(-pid_) reaches them together without touching the test.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (pid_ <= 0) return false;
  bool ended = false;
  const bool answered = testsupport::wait_until([&] {
                          // Looks for an early end without blocking. A pid returned here is
                          // already reaped, so ended also keeps the code below from signalling or
                          // waiting for it again.
                          ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
                          // Until the driver listens, request() gives status 0 instead of
                          // throwing, and the wait goes on.
                          return ended || client::request(port_, "GET", "/status").status == 200;
                        }) &&
                        !ended;
  if (!answered && !ended) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // The constructor takes -1 as "no driver", and the destructor then has nothing to stop.
  if (!answered) pid_ = -1;
  return answered;
}

Browser::Browser(const testsupport::Scratch& scratch, const BrowserSetup& setup) {
  // A port another listener took in the meantime makes the driver end at
  // once: it is started again on another.
  for (int attempt = 0; attempt < 3 && !start_driver(scratch); ++attempt) {
  }
  // session_ stays empty, so started() is false.
  if (pid_ <= 0) return;
  nlohmann::json options{
      {"binary", chromium.string()},
      {"args",
       {"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
        setup.phone ? "--window-size=390,844" : "--window-size=1024,900",
        "--user-data-dir=" + scratch.path("profile").string()}}};
  if (setup.phone)
    options["mobileEmulation"] = {
        {"deviceMetrics", {{"width", 390}, {"height", 844}, {"pixelRatio", 3.0}, {"touch", true}}},
        {"userAgent",
         "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0 Mobile Safari/537.36"}};
  // Uses call() and not command(), since there is no session to put in the path yet.
  const nlohmann::json made = call(
      "POST", "/session", {{"capabilities", {{"alwaysMatch", {{"goog:chromeOptions", options}}}}}});
  // An error answer has no sessionId in its value, so session_ stays empty.
  session_ = made["value"].value("sessionId", "");
}

Browser::~Browser() {
  // Needs the driver still running to answer, so it comes before the signal.
  if (!session_.empty()) call("DELETE", "/session/" + session_, nullptr);
  if (pid_ > 0) {
    kill(-pid_, SIGTERM);
    // Waits for the driver to end, so that no zombie is left behind.
    waitpid(pid_, nullptr, 0);
  }
}

void Browser::go(const std::string& url) {
  command("POST", "/url", {{"url", url}});
}

std::string Browser::element(const std::string& css) {
  const auto found = command("POST", "/element", {{"using", "css selector"}, {"value", css}});
  if (!found["value"].is_object() || found["value"].empty()) return "";
  // WebDriver returns a found element as an object with one entry under a fixed key; taking the
  // first value gives the element's id without spelling out that key.
  return found["value"].begin()->get<std::string>();
}

void Browser::type_into(const std::string& css, const std::string& text) {
  // The element is looked up anew for each action, so an id from a page since replaced is not
  // used.
  command("POST", "/element/" + element(css) + "/value", {{"text", text}});
}

void Browser::click(const std::string& css) {
  // WebDriver wants a JSON object as the body of a POST, even when there is nothing to say.
  command("POST", "/element/" + element(css) + "/click", nlohmann::json::object());
}

bool Browser::sign_in(const std::string& site, const std::string& name,
                      const std::string& password) {
  go(site + "/");
  type_into("input[name=name]", name);
  type_into("input[name=password]", password);
  click("button[type=submit]");
  // The click may return before the next page is there. An error answer during the change is not
  // equal to true, so it only means another try.
  return testsupport::wait_until(
      [&] { return run("return !!document.getElementById('course-list')") == true; });
}

// The script is run as a function body: without a return its result is null.
nlohmann::json Browser::run(const std::string& script) {
  return command("POST", "/execute/sync",
                 {{"script", script}, {"args", nlohmann::json::array()}})["value"];
}

nlohmann::json Browser::run_async(const std::string& script) {
  return command("POST", "/execute/async",
                 {{"script", script}, {"args", nlohmann::json::array()}})["value"];
}

void Browser::press(const std::string& key) {
  // One key source with two actions, which WebDriver performs one after the other: down, then up.
  const nlohmann::json actions = {
      {"actions",
       {{{"type", "key"},
         {"id", "keyboard"},
         {"actions",
          {{{"type", "keyDown"}, {"value", key}}, {{"type", "keyUp"}, {"value", key}}}}}}}};
  command("POST", "/actions", actions);
}

void Browser::insert_text(const std::string& text) {
  // A chromedriver extension that passes a command straight to the browser's DevTools protocol.
  command("POST", "/goog/cdp/execute", {{"cmd", "Input.insertText"}, {"params", {{"text", text}}}});
}

testsupport::RgbImage Browser::canvas() {
  // The result must travel as JSON, so the pixels go as base64. Each pixel's fourth byte, alpha,
  // is dropped: a 2 by 1 canvas has 8 bytes of data and sends 6.
  const nlohmann::json got = run(R"(
      const c = document.getElementById('screen');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let bytes = '';
      for (let i = 0; i < d.length; i += 4)
        bytes += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
      return [c.width, c.height, btoa(bytes)];)");
  testsupport::RgbImage image;
  // A script that failed gives an error object and not three values; the image is then returned as
  // constructed.
  if (!got.is_array() || got.size() != 3) return image;
  image.width = got[0];
  image.height = got[1];
  image.rgb = base64_decode(got[2].get<std::string>());
  return image;
}

nlohmann::json Browser::call(const std::string& method, const std::string& path,
                             const nlohmann::json& body) {
  // A null body is sent as no body at all, as for DELETE.
  const auto reply =
      client::request(port_, method, path, {}, body.is_null() ? std::string() : body.dump());
  // With exceptions off, an answer that is not JSON gives a discarded value instead of a throw.
  return nlohmann::json::parse(reply.body, nullptr, false);
}

nlohmann::json Browser::command(const std::string& method, const std::string& path,
                                const nlohmann::json& body) {
  return call(method, "/session/" + session_ + path, body);
}

}  // namespace server::testing

// A learner's page in Debian's chromium, headless, driven through
// chromedriver's WebDriver interface, for the load benchmark: it opens a
// course of the server with a sign-in cookie and times keys typed in the page
// to the canvas's change.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace bench {

// What the page measured, in milliseconds a key: from the key event in the
// page to the canvas drawn (the frame message put on it) and to the start of
// the next paint after that (the next animation frame).
struct PageLatency {
  std::vector<double> drawn;
  std::vector<double> painted;
  int unanswered = 0;
};

class Browser {
 public:
  // Starts chromedriver and one headless chromium in `folder`; started() says
  // whether both came up (false when either is not installed).
  explicit Browser(const std::filesystem::path& folder);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  bool started() const { return !session_.empty(); }
  // Opens the learner's page of `course` at 127.0.0.1:`port` signed in with
  // `cookie` ("course_signin=..."); true once its canvas shows a screen.
  bool open(unsigned short port, const std::string& cookie, const std::string& course);
  // Types `keys` keys (a letter and a Backspace by turns) into the page, each
  // once the last has changed the canvas and from half to one and a half
  // times `pause_ms` later.
  PageLatency type(int keys, int pause_ms);

 private:
  nlohmann::json call(const std::string& method, const std::string& path,
                      const nlohmann::json& body);
  nlohmann::json command(const std::string& method, const std::string& path,
                         const nlohmann::json& body);
  nlohmann::json run(const std::string& script);

  unsigned short port_ = 0;
  pid_t pid_ = -1;
  std::string session_;
};

}  // namespace bench

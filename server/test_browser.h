// A headless chromium of the tests' own, driven through chromedriver's
// WebDriver interface: pages opened, fields filled, keys pressed, scripts
// run, and the learner's canvas read back. On a phone's screen it has a
// phone's viewport and touch, and types as a phone's keyboard does.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "testsupport/background.h"
#include "testsupport/course.h"
#include "testsupport/png_image.h"

namespace server::testing {

inline const std::filesystem::path chromium = "/usr/bin/chromium";
inline const std::filesystem::path chromedriver = "/usr/bin/chromedriver";

struct BrowserSetup {
  // 390x844 CSS pixels at 3 device pixels each, touch, a phone's user agent.
  bool phone = false;
};

class Browser {
 public:
  explicit Browser(const testsupport::Scratch& scratch, const BrowserSetup& setup = {});
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  bool started() const { return !session_.empty(); }

  void go(const std::string& url);
  std::string element(const std::string& css);
  void type_into(const std::string& css, const std::string& text);
  void click(const std::string& css);
  // The sign-in page of `site` filled in and sent; true once the learner's
  // page lists the courses.
  bool sign_in(const std::string& site, const std::string& name, const std::string& password);
  nlohmann::json run(const std::string& script);
  // A script that ends by calling its last argument with its result.
  nlohmann::json run_async(const std::string& script);
  // One key pressed and let go, to whatever has the focus.
  void press(const std::string& key);
  // Text as a phone's keyboard types it into the focused field: input
  // events, no key events.
  void insert_text(const std::string& text);
  // The learner's canvas as it stands.
  testsupport::RgbImage canvas();

 private:
  // Starts the driver on a free port: false when it ended or never answered.
  bool start_driver(const testsupport::Scratch& scratch);
  nlohmann::json call(const std::string& method, const std::string& path,
                      const nlohmann::json& body);
  nlohmann::json command(const std::string& method, const std::string& path,
                         const nlohmann::json& body);

  unsigned short port_ = 0;
  pid_t pid_ = -1;
  std::string session_;
};

}  // namespace server::testing

// The learner's page in a real headless browser (chromium, driven through
// chromedriver's WebDriver interface): sign in, take the course, and check
// that the canvas shows what `course session screenshot` shows, pixel for
// pixel, and that the keys typed leave the session as `course run --keys`
// leaves it. Skipped where chromium or chromedriver is not installed.
#include <gtest/gtest.h>

#include <thread>

#include "server/test_browser.h"
#include "server/test_client.h"
#include "server/test_server.h"
#include "testsupport/png_image.h"

namespace {

using server::testing::TestServer;
using testsupport::Scratch;

using server::testing::Browser;
using server::testing::chromedriver;
using server::testing::chromium;
using Image = testsupport::RgbImage;
using testsupport::read_png;

// Where two pictures first differ, or "" when they are the same.
std::string difference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height)
    return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
           std::to_string(b.width) + "x" + std::to_string(b.height);
  for (std::size_t i = 0; i < a.rgb.size(); ++i)
    if (a.rgb[i] != b.rgb[i]) {
      const auto pixel = static_cast<int>(i / 3);
      return "pixel (" + std::to_string(pixel % a.width) + "," + std::to_string(pixel / a.width) +
             ")";
    }
  return "";
}

// `course session screenshot` of a session file.
std::optional<Image> screenshot(const Scratch& scratch, const std::filesystem::path& session,
                                const std::string& name) {
  const auto out = scratch.path(name);
  const auto taken = testsupport::course({"session", "screenshot", session.string(), out.string()});
  if (taken.status != 0) return std::nullopt;
  return read_png(out);
}

TEST(BrowserPage, TheCanvasShowsTheSessionPixelForPixelAndTheKeysReachItAsCourseRunTypesThem) {
  if (!std::filesystem::exists(chromium) || !std::filesystem::exists(chromedriver))
    GTEST_SKIP() << "chromium or chromedriver is not installed";
  TestServer s;
  ASSERT_TRUE(s.started());
  const Scratch scratch;
  Browser browser(scratch);
  ASSERT_TRUE(browser.started()) << scratch.read("chromedriver.log");
  const std::string site = "http://127.0.0.1:" + std::to_string(s.port());

  ASSERT_TRUE(browser.sign_in(site, "ann", TestServer::password_of("ann")));
  browser.go(site + "/?course=fixture");

  // The first screen: the program waits in its field, as a run without
  // keys leaves it.
  testsupport::Session waiting(scratch, server::testing::field_course_fields(), "waiting");
  ASSERT_EQ(waiting.run("text-entry").status, 3);
  const auto first = screenshot(scratch, waiting.file(), "first.png");
  ASSERT_TRUE(first);
  std::string problem;
  EXPECT_TRUE(testsupport::wait_until([&] {
    problem = difference(browser.canvas(), *first);
    return problem.empty();
  })) << problem;

  // Keys typed on the page, one by one as a person types, the arrow from
  // the on-screen key row.
  const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
  for (const std::string key : {"a", "b"}) {
    browser.press(key);
    pause();
  }
  browser.click("#touch-keys button[data-key=left]");
  pause();
  for (const std::string key : {"\u00e9", "\ue011" /* Home */, "c", "\ue007" /* Enter */}) {
    browser.press(key);
    pause();
  }
  // The field the keys are typed in keeps the focus, the key row's button too.
  EXPECT_EQ(browser.run("return document.activeElement.id"), "typing");
  ASSERT_TRUE(testsupport::wait_until([&] {
    return browser.run("return document.getElementById('status').dataset.ended") == "1";
  }));

  testsupport::Session typed(scratch, server::testing::field_course_fields(), "typed");
  ASSERT_EQ(typed.run("text-entry", "ab<Left>\u00e9<Home>c<Enter>").status, 0);
  ASSERT_EQ(s.sessions().size(), 1u);
  const nlohmann::json played = testsupport::show(s.sessions()[0]);
  const nlohmann::json expected = typed.show();
  EXPECT_EQ(played["cells"]["subst"][8], expected["cells"]["subst"][8]);
  EXPECT_EQ(played["cells"]["key_code"], expected["cells"]["key_code"]);
  EXPECT_TRUE(played["screen"] == expected["screen"]) << played["screen"]["rows"].dump();
  // The last screen on the canvas is the learner's session's.
  const auto last = screenshot(scratch, s.sessions()[0], "last.png");
  ASSERT_TRUE(last);
  EXPECT_EQ(difference(browser.canvas(), *last), "");
}

}  // namespace

namespace {

// The keys of key notation that the demo's first screens take (<Space>,
// <Enter> and characters), one WebDriver key each.
std::vector<std::string> webdriver_keys(std::string_view notation) {
  std::vector<std::string> keys;
  while (!notation.empty()) {
    if (notation.starts_with("<Space>")) {
      keys.emplace_back(" ");
      notation.remove_prefix(7);
    } else if (notation.starts_with("<Enter>")) {
      keys.emplace_back("\ue007");
      notation.remove_prefix(7);
    } else {
      keys.emplace_back(1, notation.front());
      notation.remove_prefix(1);
    }
  }
  return keys;
}

TEST(BrowserPage, TheDemoCoursesFirstScreensAreTheScreensOfCourseRunWithTheSameKeys) {
  if (!std::filesystem::exists(chromium) || !std::filesystem::exists(chromedriver))
    GTEST_SKIP() << "chromium or chromedriver is not installed";
  const auto demo = server::testing::demo_course();
  if (!std::filesystem::exists(demo / "course.toml"))
    GTEST_SKIP() << "the demo course is not built";
  server::testing::ServerSetup setup;
  setup.built_courses = true;
  TestServer s(setup);
  ASSERT_TRUE(s.started());
  const Scratch scratch;
  Browser browser(scratch);
  ASSERT_TRUE(browser.started()) << scratch.read("chromedriver.log");
  const std::string site = "http://127.0.0.1:" + std::to_string(s.port());
  ASSERT_TRUE(browser.sign_in(site, "ann", TestServer::password_of("ann")));
  browser.go(site + "/?course=demo");

  // The title page, the questions page, and the questions answered: each
  // screen as a headless run of the same keys leaves it.
  const std::vector<std::string> steps = {
      "", "<Space>",
      "Sam<Enter>Carter<Enter>Kestrel Systems<Enter>ColdTrack<Enter>P<Enter>"
      "Harbour Fresh Foods<Enter>Dana Whitlock<Enter>operations manager<Enter>F<Enter>"};
  std::string typed;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    for (const std::string& key : webdriver_keys(steps[i])) {
      browser.press(key);
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    typed += steps[i];
    const auto session = scratch.path("run" + std::to_string(i) + ".session");
    std::vector<std::string> args{"run", demo.string(), "--session", session.string()};
    if (!typed.empty()) args.insert(args.end(), {"--keys", typed});
    ASSERT_EQ(testsupport::course(args).status, 3) << typed;
    const auto expected = screenshot(scratch, session, "run" + std::to_string(i) + ".png");
    ASSERT_TRUE(expected);
    std::string problem;
    EXPECT_TRUE(testsupport::wait_until([&] {
      problem = difference(browser.canvas(), *expected);
      return problem.empty();
    })) << "after \""
        << typed << "\": " << problem;
  }
  // The answers reached the learner's session (saved at the last hand-over,
  // when the scenario was set up), as they reach the run's.
  ASSERT_EQ(s.sessions().size(), 1u);
  const auto answers = [](const nlohmann::json& shown) {
    nlohmann::json cells = shown["cells"];
    return nlohmann::json{{"scenario_3", cells["scenario_3"]},
                          {"scenario_9", cells["scenario_9"]},
                          {"subst", cells["subst"]}};
  };
  EXPECT_EQ(answers(testsupport::show(s.sessions()[0])),
            answers(testsupport::show(scratch.path("run2.session"))));
  // The trainer's view shows how far she is.
  const std::string tess =
      server::client::sign_in(s.port(), "tess", TestServer::password_of("tess"));
  // The server records a learner's place when it sees the session saved
  // again, which may come a moment after the screen.
  nlohmann::json all;
  std::string step;
  EXPECT_TRUE(testsupport::wait_until([&] {
    all = nlohmann::json::parse(server::client::request(s.port(), "GET", "/api/trainer", tess).body,
                                nullptr, false);
    for (const auto& learner : all["learners"])
      if (learner["name"] == "ann" && !learner["courses"].empty())
        step = learner["courses"][0]["step"].get<std::string>();
    return step.starts_with("step ");
  })) << all.dump()
      << s.server_errors();
}

}  // namespace

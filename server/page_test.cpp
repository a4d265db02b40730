// The pages as people who do not use a desktop's screen and keyboard meet
// them, in headless chromium: a learner on a phone types with the phone's
// keyboard (input events, no key events), the text view and its live region
// hold the screen's text after each change, the trainer's page works on a
// phone, and no page has a WCAG 2.1 AA violation that axe-core finds.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

#include "server/csv.h"
#include "server/test_browser.h"
#include "server/test_client.h"
#include "server/test_server.h"
#include "testsupport/png_image.h"

namespace {

using server::testing::Browser;
using server::testing::TestServer;
using testsupport::Scratch;

bool have_browser() {
  return std::filesystem::exists(server::testing::chromium) &&
         std::filesystem::exists(server::testing::chromedriver);
}

// The violations axe-core finds in the page as it stands, one line each:
// the rule and the elements.
std::vector<std::string> wcag_violations(Browser& browser) {
  static const std::string axe = testsupport::read_file(AXE_SCRIPT);
  if (axe.empty())
    return {"axe-core is not installed at " AXE_SCRIPT " (scripts/setup installs it)"};
  browser.run(axe + "\nreturn true;");
  const nlohmann::json found = browser.run_async(R"(
    const done = arguments[arguments.length - 1];
    axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } })
      .then((r) => done(r.violations.map((v) => v.id + ': ' + v.help + ' at ' +
                                              v.nodes.map((n) => n.target.join(' ')).join(', '))),
            (e) => done(['axe failed: ' + e]));)");
  std::vector<std::string> lines;
  if (!found.is_array()) return {"no answer from axe: " + found.dump()};
  for (const auto& line : found) lines.push_back(line.get<std::string>());
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The screen's rows as the text view shows them: blanks at the ends of the
// rows and blank rows at the end left off.
std::string as_text_view(const nlohmann::json& rows) {
  std::string text;
  for (const auto& row : rows) {
    std::string line = row.get<std::string>();
    for (char& c : line)
      if (c == '\0') c = ' ';
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::optional<testsupport::RgbImage> screenshot(const Scratch& scratch,
                                                const std::filesystem::path& session,
                                                const std::string& name) {
  const auto out = scratch.path(name);
  if (testsupport::course({"session", "screenshot", session.string(), out.string()}).status != 0)
    return std::nullopt;
  return testsupport::read_png(out);
}

void sign_out(Browser& browser) {
  browser.run("document.querySelector('form[action=\"/signout\"] button').click(); return 1;");
  testsupport::wait_until([&] { return browser.element("input[name=name]") != ""; });
}

TEST(PhonePage, ALearnerTypesTheAnswersWithThePhonesKeyboardAndTheTrainerFollowsOnAPhone) {
  ASSERT_TRUE(have_browser()) << "scripts/setup installs chromium and chromedriver";
  const auto demo = server::testing::demo_course();
  ASSERT_TRUE(std::filesystem::exists(demo / "course.toml")) << "the demo course is not built";
  server::testing::ServerSetup setup;
  setup.built_courses = true;
  TestServer s(setup);
  ASSERT_TRUE(s.started());
  const Scratch scratch;
  Browser browser(scratch, {.phone = true});
  ASSERT_TRUE(browser.started()) << scratch.read("chromedriver.log");
  const std::string site = "http://127.0.0.1:" + std::to_string(s.port());
  ASSERT_TRUE(browser.sign_in(site, "ann", TestServer::password_of("ann")));
  browser.go(site + "/?course=demo");

  // A field that brings up the phone's keyboard, with its guesses off, and
  // a page no wider than the phone.
  EXPECT_EQ(browser.run(R"(const t = document.getElementById('typing');
      return [t.type, t.autocomplete, t.getAttribute('autocorrect'), t.getAttribute('autocapitalize'),
              t.spellcheck];)"),
            (nlohmann::json{"text", "off", "off", "off", false}));
  EXPECT_EQ(browser.run("return [innerWidth, matchMedia('(pointer: coarse)').matches]"),
            (nlohmann::json{390, true}));
  EXPECT_EQ(browser.run("return document.documentElement.scrollWidth <= innerWidth"), true);
  browser.click("#typing");

  // Each answer typed as the phone's keyboard types it, Enter from its
  // Enter key; after each the canvas, the text view and the live region
  // show the screen that `course run` shows after the same keys.
  const std::vector<std::pair<std::string, std::string>> answers = {
      {"", ""},
      {" ", "<Space>"},
      {"Sam", "Sam"},
      {"\n", "<Enter>"},
      {"Carter", "Carter"},
      {"\n", "<Enter>"},
      {"Kestrel Systems\n", "Kestrel Systems<Enter>"},
      {"ColdTrack\n", "ColdTrack<Enter>"},
      {"P\n", "P<Enter>"},
      {"Harbour Fresh Foods\n", "Harbour Fresh Foods<Enter>"},
      {"Dana Whitlock\n", "Dana Whitlock<Enter>"},
      {"operations manager\n", "operations manager<Enter>"},
      {"F\n", "F<Enter>"}};
  std::string keys;
  std::string news_before;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const auto& [typed, notation] = answers[i];
    std::string part;
    for (const char c : typed) {
      if (c != '\n') {
        part += c;
        continue;
      }
      if (!part.empty()) browser.insert_text(part);
      part.clear();
      browser.press("\ue007");
    }
    if (!part.empty()) browser.insert_text(part);
    keys += notation;
    const bool look = i < 6 || i + 1 == answers.size();  // every screen of the first answers
    if (!look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      continue;
    }
    const auto session = scratch.path("run" + std::to_string(i) + ".session");
    std::vector<std::string> args{"run", demo.string(), "--session", session.string()};
    if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
    ASSERT_EQ(testsupport::course(args).status, 3) << keys;
    const auto expected = screenshot(scratch, session, "run" + std::to_string(i) + ".png");
    ASSERT_TRUE(expected);
    const std::string screen = as_text_view(testsupport::show(session)["screen"]["rows"]);
    nlohmann::json shown;
    EXPECT_TRUE(testsupport::wait_until([&] {
      const auto canvas = browser.canvas();
      shown = browser.run(
          "return [document.getElementById('screen-text').textContent,"
          " document.getElementById('screen-news').textContent]");
      return canvas.rgb == expected->rgb && shown[0] == screen;
    })) << "after \""
        << keys << "\": the text view holds\n"
        << shown[0] << "\nand the screen is\n"
        << screen;
    // The live region says the lines that changed: lines of the screen.
    const std::string news = shown[1].get<std::string>();
    std::istringstream said(news);
    for (std::string line; std::getline(said, line);)
      EXPECT_NE(screen.find(line), std::string::npos) << "announced \"" << line << "\"";
    if (i > 0) {
      EXPECT_NE(news, news_before) << "nothing new announced after \"" << keys << "\"";
    }
    news_before = news;
    // The field is labelled with what its line asks.
    const std::string label =
        browser.run("return document.getElementById('typing-label').textContent");
    if (i == 1) {
      EXPECT_TRUE(label.starts_with("Type here: ") && label.size() > 11) << label;
    }
    if (notation == "Sam") {
      EXPECT_NE(news.find("Sam"), std::string::npos) << news;
    }
  }
  EXPECT_EQ(browser.run("return document.activeElement.id"), "typing");
  EXPECT_EQ(wcag_violations(browser), std::vector<std::string>{});

  // The answers reached the session: the trainer sees ann in the course, on
  // a phone too, in the script's names.
  sign_out(browser);
  ASSERT_TRUE(browser.sign_in(site, "tess", TestServer::password_of("tess")));
  nlohmann::json row;
  EXPECT_TRUE(testsupport::wait_until([&] {
    browser.go(site + "/trainer");
    testsupport::wait_until([&] {
      return browser.run("return document.querySelectorAll('#learners tbody tr').length") > 0;
    });
    row = browser.run(
        "return [...document.querySelectorAll('#learners tbody tr')].map((r) => r.innerText)");
    return row.dump().find("The Harbour Fresh Foods Call") != std::string::npos &&
           row.dump().find("of ") != std::string::npos;
  })) << row.dump()
      << s.server_errors();
  EXPECT_EQ(row.dump().find("step_"), std::string::npos) << row.dump();
  // The page, its header among it, fits the phone's width: a wide table
  // scrolls in its own box.
  EXPECT_EQ(
      browser.run("return [innerWidth, document.documentElement.scrollWidth,"
                  " Math.round(document.querySelector('header').getBoundingClientRect().width)]"),
      (nlohmann::json{390, 390, 390}));
  EXPECT_EQ(browser.run("return [...document.querySelectorAll('#chart-list svg')]"
                        ".some((c) => c.getAttribute('aria-label').includes('reached each step'))"),
            true);
  // A column sorts both ways.
  browser.click("#learners th[data-sort=learner] button");
  EXPECT_EQ(browser.run("return document.querySelector('#learners th[data-sort=learner]')"
                        ".getAttribute('aria-sort')"),
            "descending");
  EXPECT_EQ(wcag_violations(browser), std::vector<std::string>{});
}

TEST(PageAccessibility, TheSignInWelcomeLearnerAndTrainerPagesHaveNoWcag21AaViolation) {
  ASSERT_TRUE(have_browser()) << "scripts/setup installs chromium and chromedriver";
  TestServer s;
  ASSERT_TRUE(s.started());
  const Scratch scratch;
  Browser browser(scratch);
  ASSERT_TRUE(browser.started()) << scratch.read("chromedriver.log");
  const std::string site = "http://127.0.0.1:" + std::to_string(s.port());

  browser.go(site + "/");
  EXPECT_EQ(joined(wcag_violations(browser)), "") << "the sign-in page";
  browser.type_into("input[name=name]", "ann");
  browser.type_into("input[name=password]", "a wrong password");
  browser.click("button[type=submit]");
  EXPECT_EQ(joined(wcag_violations(browser)), "") << "the sign-in page with its message";

  // The page of a one-time link.
  const auto file = s.scratch().write("new.csv", "fay,north,\n");
  const auto imported = server::testing::course_with_input(
      {"learner", "import", "--state", s.state().string(), "--url", site, file.string()}, "");
  ASSERT_EQ(imported.status, 0) << imported.err;
  browser.go(server::read_csv(imported.out).at(1).at(1));
  EXPECT_EQ(joined(wcag_violations(browser)), "") << "the page of a one-time link";

  ASSERT_TRUE(browser.sign_in(site, "ann", TestServer::password_of("ann")));
  EXPECT_EQ(joined(wcag_violations(browser)), "") << "the course list";
  browser.go(site + "/?course=fixture");
  ASSERT_TRUE(testsupport::wait_until([&] {
    return browser.run("return document.getElementById('screen-text').textContent") != "";
  }));
  EXPECT_EQ(joined(wcag_violations(browser)), "") << "the course";
  browser.click("#text-view");
  EXPECT_EQ(browser.run("return getComputedStyle(document.getElementById('screen')).display"),
            "none");
  EXPECT_EQ(joined(wcag_violations(browser)), "") << "the course in the text view";

  sign_out(browser);
  ASSERT_TRUE(browser.sign_in(site, "tess", TestServer::password_of("tess")));
  browser.go(site + "/trainer");
  ASSERT_TRUE(testsupport::wait_until([&] {
    return browser.run("return document.querySelectorAll('#learners tbody tr').length") > 0;
  }));
  EXPECT_EQ(joined(wcag_violations(browser)), "") << "the trainer's page";
  // A learner's page, its confirmation shown.
  browser.click("#learners tbody a");
  ASSERT_TRUE(testsupport::wait_until([&] {
    return browser.run("return document.getElementById('heading').textContent") ==
           "ann: The field course";
  }));
  browser.click("#again");
  EXPECT_EQ(browser.run("return document.getElementById('confirm').hidden"), false);
  EXPECT_EQ(joined(wcag_violations(browser)), "") << "a learner's page for the trainer";
}

}  // namespace

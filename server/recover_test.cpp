// A learner's session whose last save is damaged: the learner is told in
// words, the trainer's pages show it, and the trainer brings back the save
// before it from the learner's page (never from another site's page, for a
// learner of another trainer, or while the course runs); with no whole save
// nothing is replaced.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "server/database.h"
#include "server/session_damage.h"
#include "server/test_browser.h"
#include "server/test_client.h"
#include "server/test_server.h"

namespace {

using server::client::PlaySocket;
using server::client::request;
using server::testing::course_with_input;
using server::testing::TestServer;
using testsupport::read_file;

// The controller's place: step `index` (from 0) of five, its program running.
std::string place_at(int index) {
  return "raw:cell+0x000=43544C31010000000000000001000" + std::to_string(index) + "000" +
         std::to_string(index) + "00050000";
}

// The offsets of the two slots' save areas, newest first.
std::array<std::size_t, 2> slots_newest_first(const std::string& bytes) {
  std::uint64_t capacity = 0;
  std::memcpy(&capacity, bytes.data() + 16, 8);
  std::array<std::uint64_t, 2> generation{};
  for (std::size_t slot = 0; slot < 2; ++slot)
    std::memcpy(&generation[slot], bytes.data() + 64 + slot * capacity + 8, 8);
  const std::size_t first = 64;
  const std::size_t second = 64 + capacity;
  return generation[0] > generation[1] ? std::array{first, second} : std::array{second, first};
}

// A byte of a slot's block image flipped, as a write that never reached the disk leaves it.
void spoil(const std::filesystem::path& file, std::size_t slot_at) {
  std::string bytes = read_file(file);
  bytes[slot_at + 32 + 300] ^= 0x40;
  std::ofstream(file, std::ios::binary) << bytes;
}

// The server keeps a copy of every save it sees in its database and puts it
// back over a file that differs: a session whose only copy is its file (one
// made before the server kept copies) is what a damaged file leaves.
void forget_stored_copies(const std::filesystem::path& state) {
  server::Database db(state / "course.db");
  db.query("DELETE FROM stored_session");
}

std::string problem_shown(unsigned short port, const std::string& trainer) {
  const auto all = nlohmann::json::parse(request(port, "GET", "/api/trainer", trainer).body);
  for (const auto& learner : all["learners"])
    if (learner["name"] == "ann" && !learner["courses"].empty())
      return learner["courses"][0]["problem"];
  return "(not shown)";
}

// The words that end the learner's page when the course is opened.
std::string words_on_opening(unsigned short port, const std::string& learner) {
  PlaySocket page(port, "fixture", learner);
  const auto ended = page.read_kind('E', std::chrono::seconds(10));
  if (!ended || ended->size() < 2 || (*ended)[1] != '\1') return "(no stop)";
  return ended->substr(2);
}

// The field course taken to its end: a key and Enter.
void take_the_course(unsigned short port, const std::string& learner) {
  PlaySocket page(port, "fixture", learner);
  ASSERT_TRUE(page.read_kind('W'));
  for (const std::string key : {"x", "\r"}) {
    while (page.read(std::chrono::milliseconds(300))) {
    }
    page.send_key(key);
  }
  ASSERT_TRUE(page.read_kind('E'));
}

std::string raw_form(unsigned short port, const std::string& origin, const std::string& cookie,
                     const std::string& body) {
  return "POST /trainer/recover HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nOrigin: " + origin + "\r\nCookie: " + cookie +
         "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST(DamagedSession, TheTrainerBringsBackTheLastGoodPlaceAndTheCourseGoesOnFromThere) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string ann = server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  take_the_course(s.port(), ann);
  ASSERT_EQ(s.sessions().size(), 1u);
  const auto file = s.sessions()[0];
  // Two saves: at step 3, then at step 4, which is spoilt.
  ASSERT_TRUE(testsupport::wait_until([&] {
    return testsupport::course({"session", "set", file.string(), place_at(2), "visit_count=1"})
               .status == 0;
  }));
  ASSERT_EQ(
      testsupport::course({"session", "set", file.string(), place_at(3), "visit_count=2"}).status,
      0);
  spoil(file, slots_newest_first(read_file(file))[0]);
  forget_stored_copies(s.state());
  const std::string spoilt = read_file(file);

  EXPECT_EQ(words_on_opening(s.port(), ann), server::damaged_place_words);
  EXPECT_NE(s.server_errors().find(file.string() + ": the last save of the session"),
            std::string::npos)
      << s.server_errors();
  const std::string tess =
      server::client::sign_in(s.port(), "tess", TestServer::password_of("tess"));
  const std::string trainer_words =
      "Their place could not be read: the last save is damaged; the save before it, at step 3, is "
      "whole";
  EXPECT_EQ(problem_shown(s.port(), tess), trainer_words);
  const auto details = nlohmann::json::parse(
      request(s.port(), "GET", "/api/trainer/learner?name=ann&course=fixture", tess).body);
  EXPECT_EQ(details["damage"], trainer_words) << details.dump();
  EXPECT_EQ(details["recoverable"], true);
  EXPECT_TRUE(details["fault"].is_null());

  // Refused: another site's page, a trainer of another group, a first step unconfirmed.
  const std::string form = "name=ann&course=fixture&confirm=1";
  EXPECT_TRUE(server::client::exchange_raw(
                  s.port(), raw_form(s.port(), "http://elsewhere.example", tess, form))
                  .starts_with("HTTP/1.1 403"));
  const auto nora = course_with_input(
      {"learner", "add", "--state", s.state().string(), "--trainer", "--group", "north", "nora"},
      TestServer::password_of("nora") + "\n");
  ASSERT_EQ(nora.status, 0) << nora.err;
  const std::string noras =
      server::client::sign_in(s.port(), "nora", TestServer::password_of("nora"));
  EXPECT_EQ(request(s.port(), "POST", "/trainer/recover", noras, form).status, 404);
  EXPECT_EQ(request(s.port(), "POST", "/trainer/recover", ann, form).status, 403);
  EXPECT_EQ(request(s.port(), "POST", "/trainer/recover", tess, "name=ann&course=fixture").status,
            400);
  EXPECT_EQ(read_file(file), spoilt);

  // From the trainer's own page: the save at step 3 back in place.
  const auto back = server::client::exchange_raw(
      s.port(), raw_form(s.port(), "http://127.0.0.1:" + std::to_string(s.port()), tess, form));
  EXPECT_TRUE(back.starts_with("HTTP/1.1 303")) << back;
  EXPECT_NE(back.find("Location: /trainer/learner?name=ann&course=fixture"), std::string::npos);
  EXPECT_EQ(testsupport::course({"session", "get", file.string(), "visit_count"}).out, "1\n");
  EXPECT_EQ(problem_shown(s.port(), tess), "");
  const auto mended = nlohmann::json::parse(
      request(s.port(), "GET", "/api/trainer/learner?name=ann&course=fixture", tess).body);
  EXPECT_TRUE(mended["damage"].is_null()) << mended.dump();

  // The learner's course opens at that step; while it runs, nothing is replaced.
  PlaySocket page(s.port(), "fixture", ann);
  ASSERT_TRUE(page.read_kind('W')) << s.server_errors();
  EXPECT_EQ(testsupport::course({"session", "get", file.string(), "raw:cell+0x00E:2"}).out,
            "0200\n");
  const std::string running = read_file(file);
  const auto busy = request(s.port(), "POST", "/trainer/recover", tess, form);
  EXPECT_EQ(busy.status, 409);
  EXPECT_NE(busy.body.find("has the course open"), std::string::npos) << busy.body;
  EXPECT_EQ(read_file(file), running);
}

TEST(DamagedSession, WithNoWholeSaveTheLearnerAndTrainerAreToldAndNothingIsReplaced) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string ann = server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  take_the_course(s.port(), ann);
  ASSERT_EQ(s.sessions().size(), 1u);
  const auto file = s.sessions()[0];
  ASSERT_TRUE(testsupport::wait_until([&] {
    return testsupport::course({"session", "set", file.string(), "visit_count=1"}).status == 0;
  }));
  for (const std::size_t slot : slots_newest_first(read_file(file))) spoil(file, slot);
  forget_stored_copies(s.state());
  const std::string spoilt = read_file(file);

  EXPECT_EQ(words_on_opening(s.port(), ann), server::lost_place_words);
  EXPECT_NE(s.server_errors().find(file.string() + ": damaged session file"), std::string::npos)
      << s.server_errors();
  const std::string tess =
      server::client::sign_in(s.port(), "tess", TestServer::password_of("tess"));
  const std::string trainer_words =
      "Their place could not be read: the last save is damaged and no save before it is whole; "
      "nothing was replaced";
  EXPECT_EQ(problem_shown(s.port(), tess), trainer_words);
  const auto details = nlohmann::json::parse(
      request(s.port(), "GET", "/api/trainer/learner?name=ann&course=fixture", tess).body);
  EXPECT_EQ(details["recoverable"], false) << details.dump();
  const auto refused =
      request(s.port(), "POST", "/trainer/recover", tess, "name=ann&course=fixture&confirm=1");
  EXPECT_EQ(refused.status, 422);
  EXPECT_NE(refused.body.find("nothing was replaced"), std::string::npos) << refused.body;
  EXPECT_EQ(read_file(file), spoilt);
}

// The trainer's page in a browser: the damage in words, the button, its
// confirmation, and the learner's page again with the place back.
TEST(DamagedSession, TheLearnersPageBringsThePlaceBackAfterTheTrainerConfirms) {
  ASSERT_TRUE(std::filesystem::exists(server::testing::chromium) &&
              std::filesystem::exists(server::testing::chromedriver))
      << "scripts/setup installs chromium and chromedriver";
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string ann = server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  take_the_course(s.port(), ann);
  const auto file = s.sessions().at(0);
  ASSERT_TRUE(testsupport::wait_until([&] {
    return testsupport::course({"session", "set", file.string(), place_at(1), "visit_count=1"})
               .status == 0;
  }));
  ASSERT_EQ(testsupport::course({"session", "set", file.string(), "visit_count=2"}).status, 0);
  spoil(file, slots_newest_first(read_file(file))[0]);
  forget_stored_copies(s.state());

  const testsupport::Scratch scratch;
  server::testing::Browser browser(scratch);
  ASSERT_TRUE(browser.started()) << scratch.read("chromedriver.log");
  const std::string site = "http://127.0.0.1:" + std::to_string(s.port());
  ASSERT_TRUE(browser.sign_in(site, "tess", TestServer::password_of("tess")));
  browser.go(site + "/trainer/learner?name=ann&course=fixture");
  const auto shown = [&](const std::string& id) {
    return browser.run("const e = document.getElementById('" + id + "'); return !e.hidden;");
  };
  ASSERT_TRUE(testsupport::wait_until([&] { return shown("damage") == true; }));
  EXPECT_EQ(browser.run("return document.getElementById('damage').textContent"),
            "Their place could not be read: the last save is damaged; the save before it, at "
            "step 2, is whole");
  EXPECT_EQ(shown("recover-confirm"), false);
  browser.click("#recover");
  EXPECT_EQ(shown("recover-confirm"), true);
  browser.click("#recover-confirm button[type=submit]");
  // The learner's page again, without the damage.
  ASSERT_TRUE(testsupport::wait_until([&] {
    return shown("details") == true && shown("damage") == false;
  })) << browser.run("return document.body.textContent");
  EXPECT_EQ(shown("recover-form"), false);
  EXPECT_EQ(testsupport::course({"session", "get", file.string(), "visit_count"}).out, "1\n");
}

}  // namespace

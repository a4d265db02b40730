// The demo course of the build taken over the WebSocket to its end, as a
// learner at a browser takes it: each key of the demo's key script typed
// only once the course waits for it, then the report PDF fetched and the
// trainer's view read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "server/test_client.h"
#include "server/test_server.h"

namespace {

using server::client::PlaySocket;
using server::client::request;
using server::testing::TestServer;

// The keys of a key file: line ends are not keys, "#" begins a comment line.
std::vector<platform::KeyFeed> key_file_feeds(const std::string& text) {
  std::string notation;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    if (!line.starts_with('#')) notation += line;
  return platform::parse_keys(notation);
}

// The count of a 'W' message.
std::uint32_t wait_count(const std::string& message) {
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < 4; ++i)
    count |= static_cast<std::uint32_t>(static_cast<unsigned char>(message.at(1 + i))) << (8 * i);
  return count;
}

TEST(ServeDemo, ALearnerTakesTheDemoCourseKeyByKeyToItsReport) {
  const auto demo = server::testing::demo_course();
  if (!std::filesystem::exists(demo / "course.toml"))
    GTEST_SKIP() << "the demo course is not built";
  const std::vector<platform::KeyFeed> feeds =
      key_file_feeds(testsupport::read_file(demo / "demo.keys"));
  ASSERT_FALSE(feeds.empty());
  server::testing::ServerSetup setup;
  setup.built_courses = true;
  TestServer s(setup);
  ASSERT_TRUE(s.started());
  const std::string ann = server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  PlaySocket page(s.port(), "demo", ann);
  ASSERT_EQ(page.status(), 101);

  // Each feed goes in once the course waits with an empty keyboard buffer:
  // a new count, never one typed ahead.
  std::uint32_t seen = 0;
  bool ended = false;
  const auto next_wait = [&]() -> bool {
    while (const auto message = page.read()) {
      if (message->front() == 'E') {
        ended = true;
        return false;
      }
      if (message->front() == 'W' && message->size() == 5 && wait_count(*message) != seen) {
        // One wait for each feed: none ends without a key, none goes untold.
        EXPECT_EQ(wait_count(*message), seen + 1);
        seen = wait_count(*message);
        return true;
      }
    }
    return false;
  };
  std::size_t typed = 0;
  for (; typed < feeds.size(); ++typed) {
    if (!next_wait()) break;
    for (const platform::Key& key : feeds[typed]) page.send_key(key);
  }
  ASSERT_EQ(typed, feeds.size()) << "the course stopped waiting after " << typed << " of "
                                 << feeds.size() << " keys (ended: " << ended << ")\n"
                                 << s.server_errors();
  // The last key ends the course; no wait comes after it.
  EXPECT_FALSE(next_wait());
  EXPECT_TRUE(ended) << s.server_errors();

  // The report, as the learner downloads it at the end: the four answers typed.
  const auto report = request(s.port(), "GET", "/report?course=demo", ann);
  ASSERT_EQ(report.status, 200) << report.body;
  EXPECT_EQ(report.content_type, "application/pdf");
  const auto pdf = s.scratch().write("report.pdf", report.body);
  const std::string text = testsupport::pdf_text(pdf);
  ASSERT_NE(text, "") << "not a PDF, or pdftotext failed";
  for (const std::string answer :
       {"Sam Carter", "Good morning, Dana. Thank you for your time. I am",
        "What would have to change on the night", "A four-week trial of ColdTrack on the ten",
        "Shall we fit the probes on Monday night?"}) {
    EXPECT_NE(text.find(answer), std::string::npos) << "not in the report: " << answer;
  }

  // The trainer sees the course finished, with its report.
  const std::string tess =
      server::client::sign_in(s.port(), "tess", TestServer::password_of("tess"));
  const auto all =
      nlohmann::json::parse(request(s.port(), "GET", "/api/trainer", tess).body, nullptr, false);
  nlohmann::json anns;
  for (const auto& learner : all["learners"])
    if (learner["name"] == "ann" && !learner["courses"].empty()) anns = learner["courses"][0];
  EXPECT_EQ(anns["course"], "demo") << all.dump();
  EXPECT_EQ(anns["step"], "finished") << all.dump();
  EXPECT_EQ(anns["finished"], true) << all.dump();
  EXPECT_EQ(anns["report"], true) << all.dump();
  // In the names the script gives: the course's title and its results.
  EXPECT_EQ(anns["course_title"], "The Harbour Fresh Foods Call");
  EXPECT_EQ(anns["step_title"], "Finished");
  std::map<std::string, std::string> results;
  for (const auto& result : anns["named_results"])
    results[result["label"].get<std::string>()] = result["value"].get<std::string>();
  EXPECT_EQ(results["Quiz"], "passed (at most one wrong)") << anns.dump();
  EXPECT_EQ(results["Quiz at the first try"], "no") << anns.dump();  // demo.keys fails it once
  EXPECT_EQ(results["Quiz tries"], "2") << anns.dump();
  EXPECT_EQ(results.count("status_table[22]"), 0u) << "a cell the script does not name";
}

}  // namespace

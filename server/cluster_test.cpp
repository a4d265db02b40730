// Course servers behind HAProxy (docs/haproxy.cfg as it stands) with the
// learners' accounts and sessions in one database: learners take the demo
// course over WebSockets through the balancer, one server is killed in the
// middle, and every learner still finishes with the answers and the report
// of a straight run.
#include <gtest/gtest.h>
#include <signal.h>

#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/accounts.h"
#include "server/database.h"
#include "server/session_store.h"
#include "server/test_haproxy.h"
#include "server/test_learner.h"
#include "server/test_postgres.h"
#include "server/test_server.h"

namespace {

using server::testing::Balancer;
using server::testing::DemoLearner;
using server::testing::ServerSetup;
using server::testing::TestServer;

struct Cluster {
  const char* name;
  bool postgresql;
  int servers;
  bool kill_one;
  int learners;
};

class ClusterRun : public ::testing::TestWithParam<Cluster> {};

// Learners made straight in the database with a sign-in each, so that the
// test spends its time on the courses, not on password hashes.
std::vector<std::pair<std::int64_t, std::string>> make_learners(server::Database& db, int count) {
  server::Accounts accounts(db);
  std::vector<std::pair<std::int64_t, std::string>> made;
  for (int i = 0; i < count; ++i) {
    const server::Learner learner = accounts.add_invited("learner" + std::to_string(i), false);
    made.emplace_back(learner.id,
                      "course_signin=" + accounts.new_token(learner.id, std::time(nullptr), 3600));
  }
  return made;
}

TEST_P(ClusterRun, EveryLearnerFinishesWithTheAnswersOfAStraightRun) {
  const Cluster cluster = GetParam();
  const auto demo = server::testing::demo_course();
  ASSERT_TRUE(std::filesystem::exists(demo / "course.toml")) << "the demo course is not built";
  const auto feeds = server::testing::demo_feeds(demo);
  ASSERT_GT(feeds.size(), 100u);

  ServerSetup setup;
  setup.built_courses = true;
  if (cluster.postgresql) {
    auto& postgres = server::testing::shared_cluster();
    ASSERT_TRUE(postgres.started()) << postgres.problem();
    setup.database = postgres.new_database();
  }
  std::vector<std::unique_ptr<TestServer>> servers;
  std::vector<unsigned short> ports;
  for (int i = 0; i < cluster.servers; ++i) {
    servers.push_back(std::make_unique<TestServer>(setup));
    ASSERT_TRUE(servers.back()->started());
    ports.push_back(servers.back()->port());
  }
  const std::string database =
      cluster.postgresql ? setup.database : (servers.front()->state() / "course.db").string();
  server::Database db(database);
  const auto learners = make_learners(db, cluster.learners);
  Balancer balancer(ports);
  ASSERT_TRUE(balancer.started()) << balancer.errors();

  std::vector<std::unique_ptr<DemoLearner>> people;
  for (const auto& [id, cookie] : learners)
    people.push_back(std::make_unique<DemoLearner>(balancer.port(), cookie, feeds));
  const auto all_run = [&](std::size_t stop_at) {
    std::vector<std::thread> threads;
    for (auto& person : people) threads.emplace_back([&] { person->run(stop_at); });
    for (auto& thread : threads) thread.join();
    for (const auto& person : people) ASSERT_EQ(person->problem(), "");
  };

  // Half the course, then (once the saves have reached the database) one
  // server dies.
  ASSERT_NO_FATAL_FAILURE(all_run(feeds.size() / 2));
  std::map<std::int64_t, std::int64_t> stored;
  if (cluster.kill_one) {
    const auto connection = server::sql::connect(database);
    server::SessionStore reader(*connection, "the test", std::chrono::seconds(3));
    // Settled: two looks a second apart find the same generations.
    std::map<std::int64_t, std::int64_t> before;
    for (int look = 0; look < 10; ++look) {
      stored.clear();
      for (const auto& [id, cookie] : learners)
        if (const auto session = reader.load({id, "demo"})) stored[id] = session->generation;
      if (stored == before && stored.size() == learners.size()) break;
      before = stored;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    ASSERT_EQ(stored.size(), learners.size());
    // The server with the most courses.
    std::size_t victim = 0;
    for (std::size_t i = 1; i < servers.size(); ++i)
      if (servers[i]->sessions().size() > servers[victim]->sessions().size()) victim = i;
    ASSERT_GT(servers[victim]->sessions().size(), 0u);
    kill(servers[victim]->pid(), SIGKILL);
  }
  ASSERT_NO_FATAL_FAILURE(all_run(feeds.size()));

  int moved = 0;
  for (const auto& person : people) {
    EXPECT_TRUE(person->finished());
    moved += person->reopened() > 0 ? 1 : 0;
  }
  if (cluster.kill_one) {
    EXPECT_GT(moved, 0);
  }
  // The same place, results and report for everyone, as a straight run has
  // them (the learners whose server lived took it straight).
  const auto rows = db.query(
      "SELECT learner_id, step, results, finished, report FROM progress WHERE course = 'demo' "
      "ORDER BY learner_id");
  std::map<std::int64_t, server::Row> progress;
  for (const auto& row : rows) progress[server::as_int(row.at(0))] = row;
  std::string first_report;
  for (std::size_t i = 0; i < learners.size(); ++i) {
    const auto& [id, cookie] = learners[i];
    ASSERT_TRUE(progress.contains(id));
    const auto& row = progress[id];
    EXPECT_EQ(server::as_text(row.at(1)), "finished") << id;
    EXPECT_EQ(server::as_int(row.at(3)), 1) << id;
    EXPECT_EQ(server::as_text(row.at(2)), server::as_text(progress.begin()->second.at(2))) << id;
    const auto report =
        server::client::request(balancer.port(), "GET", "/report?course=demo", cookie);
    ASSERT_EQ(report.status, 200) << id;
    const auto pdf = servers.front()->scratch().write("report.pdf", report.body);
    const std::string text = testsupport::pdf_text(pdf);
    for (const std::string answer : {"Sam Carter", "What would have to change on the night",
                                     "Shall we fit the probes on Monday night?"})
      EXPECT_NE(text.find(answer), std::string::npos) << id << " has not: " << answer;
    if (i == 0) first_report = text;
    EXPECT_EQ(text, first_report) << id;
    // Nothing a save had reached is lost: the session went on from there.
    if (cluster.kill_one) {
      const auto connection = server::sql::connect(database);
      server::SessionStore reader(*connection, "the test", std::chrono::seconds(3));
      EXPECT_GT(reader.load({id, "demo"})->generation, stored[id]) << id;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, ClusterRun,
                         ::testing::Values(Cluster{"ThreeOnPostgresqlOneKilled", true, 3, true, 30},
                                           Cluster{"OneOnSqlite", false, 1, false, 10}),
                         [](const ::testing::TestParamInfo<Cluster>& run) {
                           return std::string(run.param.name);
                         });

}  // namespace

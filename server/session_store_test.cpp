// The stored sessions and their leases, on both engines: the SQLite file of
// one server and a PostgreSQL database that several servers share (a cluster
// of the test's own).
#include "server/session_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/session.h"
#include "server/database.h"
#include "server/postgres_connection.h"
#include "server/session_keeper.h"
#include "server/sqlite_connection.h"
#include "server/test_postgres.h"
#include "testsupport/course.h"

namespace {

using server::CourseKey;
using server::SessionStore;
using server::sql::Connection;
using server::sql::Engine;
using namespace std::chrono_literals;

constexpr auto lease = 3000ms;

// The server's schema in `database`, with learners of the ids the tests use.
void make_schema(const std::string& database) {
  server::Database schema(database);
  for (const std::int64_t id : {1, 7, 8, 9})
    schema.query("INSERT INTO learner (id, name, password_hash, created) VALUES (?, ?, '', 0)",
                 {id, "learner" + std::to_string(id)});
  for (std::int64_t id = 100; id < 120; ++id)
    schema.query("INSERT INTO learner (id, name, password_hash, created) VALUES (?, ?, '', 0)",
                 {id, "learner" + std::to_string(id)});
}

// Two servers' connections to one database of the engine under test.
class Store : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (GetParam() == Engine::postgresql) {
      auto& cluster = server::testing::shared_cluster();
      ASSERT_TRUE(cluster.started()) << cluster.problem();
      const std::string uri = cluster.new_database();
      make_schema(uri);
      first_ = server::sql::connect(uri);
      second_ = server::sql::connect(uri);
    } else {
      const auto file = scratch_.path("course.db");
      make_schema(file.string());
      first_ = server::sql::connect(file.string());
      second_ = server::sql::connect(file.string());
    }
    one_ = std::make_unique<SessionStore>(*first_, "one", lease);
    two_ = std::make_unique<SessionStore>(*second_, "two", lease);
  }

  testsupport::Scratch scratch_;
  std::unique_ptr<Connection> first_;
  std::unique_ptr<Connection> second_;
  std::unique_ptr<SessionStore> one_;
  std::unique_ptr<SessionStore> two_;
  const CourseKey ann_{7, "demo"};
};

// Every byte value, NULs among them: a session file is no text.
std::string all_bytes() {
  std::string bytes;
  for (int i = 0; i < 512; ++i) bytes += static_cast<char>(i % 256);
  return bytes;
}

TEST_P(Store, ASaveIsKeptWithItsGenerationAndTheNextServerReadsItBack) {
  const auto taken = one_->take(ann_, 1000);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->generation, 0);
  EXPECT_EQ(taken->bytes, "");
  EXPECT_FALSE(one_->load(ann_));
  EXPECT_EQ(one_->save(ann_, 0, "s1", all_bytes(), 1100), 1);
  EXPECT_EQ(one_->save(ann_, 1, "s1", "second save", 1200), 2);
  // Another course of the same learner, and another learner, are apart.
  ASSERT_TRUE(two_->take({7, "other"}, 1200));
  ASSERT_TRUE(two_->take({8, "demo"}, 1200));
  EXPECT_EQ(two_->save({8, "demo"}, 0, "s1", all_bytes(), 1300), 1);
  one_->release(ann_);
  const auto moved = two_->take(ann_, 1300);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->generation, 2);
  EXPECT_EQ(moved->bytes, "second save");
  EXPECT_EQ(moved->session_id, "s1");
  // The course started again: its next save names the new session.
  EXPECT_EQ(two_->save(ann_, 2, "s2r1", "started again", 1400), 3);
  EXPECT_EQ(one_->load(ann_)->session_id, "s2r1");
  EXPECT_EQ(two_->load({8, "demo"})->bytes, all_bytes());
}

TEST_P(Store, ALeaseIsTakenByAnotherOnlyOnceExpiredAndTheLoserCannotWrite) {
  ASSERT_TRUE(one_->take(ann_, 1000));
  ASSERT_EQ(one_->save(ann_, 0, "s1", "at the first server", 1000), 1);
  // While the lease runs (renewed by a save, then by renew) nobody else gets it.
  EXPECT_FALSE(two_->take(ann_, 1000 + lease.count() - 1));
  ASSERT_EQ(one_->renew(3000), (std::vector<CourseKey>{ann_}));
  EXPECT_FALSE(two_->take(ann_, 3000 + lease.count() - 1));
  // Expired: the other server takes it at the last saved generation.
  const auto taken = two_->take(ann_, 3000 + lease.count());
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->generation, 1);
  // The first server, back from a stall, can neither write nor take it back,
  // and its renewal no longer names the course, so it ends it there.
  EXPECT_FALSE(one_->save(ann_, 1, "s1", "stale", 7000));
  EXPECT_FALSE(one_->take(ann_, 7000));
  EXPECT_TRUE(one_->renew(7000).empty());
  one_->release(ann_);  // a release of a lease one no longer holds changes nothing
  EXPECT_FALSE(one_->take(ann_, 7001));
  EXPECT_EQ(two_->load(ann_)->bytes, "at the first server");
  EXPECT_EQ(two_->save(ann_, 1, "s1", "at the second server", 7001), 2);
}

TEST_P(Store, AStaleGenerationNeverOverwrites) {
  ASSERT_TRUE(one_->take(ann_, 1000));
  ASSERT_EQ(one_->save(ann_, 0, "s1", "first", 1000), 1);
  ASSERT_EQ(one_->save(ann_, 1, "s1", "second", 1001), 2);
  for (const std::int64_t stale : {0, 1, 3, -1})
    EXPECT_FALSE(one_->save(ann_, stale, "s1", "stale", 1002)) << stale;
  EXPECT_EQ(one_->load(ann_)->bytes, "second");
  EXPECT_EQ(one_->load(ann_)->generation, 2);
  // A course never taken cannot be written either.
  EXPECT_FALSE(one_->save({9, "demo"}, 0, "s1", "never taken", 1003));
  EXPECT_FALSE(one_->load({9, "demo"}));
  // Removing a learner's account forgets their sessions only.
  ASSERT_TRUE(one_->take({9, "demo"}, 1003));
  first_->query("DELETE FROM learner WHERE id = ?", {std::int64_t{7}});
  EXPECT_FALSE(one_->load(ann_));
  EXPECT_EQ(one_->renew(1004), (std::vector<CourseKey>{{9, "demo"}}));
}

TEST_P(Store, TwoServersTakingOneCourseAtOnceNeverBothWin) {
  // Each round, both servers race for a fresh course.
  for (std::int64_t round = 0; round < 20; ++round) {
    const CourseKey key{100 + round, "demo"};
    std::atomic<int> winners = 0;
    std::atomic<bool> go = false;
    auto race = [&](SessionStore& store) {
      while (!go) std::this_thread::yield();
      if (store.take(key, 1000)) ++winners;
    };
    std::thread a(race, std::ref(*one_));
    std::thread b(race, std::ref(*two_));
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(winners, 1) << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, Store, ::testing::Values(Engine::sqlite, Engine::postgresql),
                         [](const ::testing::TestParamInfo<Engine>& engine) {
                           return engine.param == Engine::sqlite ? std::string("Sqlite")
                                                                 : std::string("Postgresql");
                         });

TEST(Statements, PostgresqlParametersAreNumberedOutsideQuotedText) {
  EXPECT_EQ(server::sql::numbered_parameters("SELECT ? , '?', \"a?\" WHERE x = ? AND y = ?"),
            "SELECT $1 , '?', \"a?\" WHERE x = $2 AND y = $3");
}

TEST(Statements, ParametersNeverBecomePartOfAStatement) {
  auto& cluster = server::testing::shared_cluster();
  ASSERT_TRUE(cluster.started()) << cluster.problem();
  testsupport::Scratch scratch;
  const std::string hostile = "x'); DROP TABLE stored_session; --";
  for (const std::string& database : {cluster.new_database(), scratch.path("db").string()}) {
    make_schema(database);
    const auto db = server::sql::connect(database);
    SessionStore store(*db, hostile, lease);
    const CourseKey key{1, hostile};
    ASSERT_TRUE(store.take(key, 1000));
    ASSERT_EQ(store.save(key, 0, "s1", hostile, 1000), 1);
    EXPECT_EQ(store.load(key)->bytes, hostile);
    EXPECT_EQ(store.renew(1001), (std::vector<CourseKey>{key}));
    // A statement's parameters are counted, never guessed.
    EXPECT_THROW(db->query("SELECT ?", {}), server::sql::Error);
  }
}

}  // namespace

namespace {

// The server's side: a course taken from the database puts the last stored
// save of its session in place, and only of its session.
TEST(SessionKeeper, TakingACoursePutsInPlaceTheStoredSaveOfItsOwnSessionOnly) {
  testsupport::Scratch scratch;
  const std::string database = scratch.path("course.db").string();
  make_schema(database);
  const std::string saved = platform::encode_session(platform::new_session());
  {
    const auto db = server::sql::connect(database);
    SessionStore before(*db, "a server that stopped", lease);
    ASSERT_TRUE(before.take({1, "demo"}, server::lease_now()));
    ASSERT_EQ(before.save({1, "demo"}, 0, "s1", saved, server::lease_now()), 1);
    before.release({1, "demo"});
  }
  boost::asio::io_context io;
  server::SessionKeeper keeper(io, server::sql::connect(database), {});
  const auto take = [&](const std::filesystem::path& session) {
    std::optional<bool> taken;
    keeper.take({1, "demo"}, session, [&](bool ok) { taken = ok; });
    for (int i = 0; i < 100 && !taken; ++i) io.run_for(std::chrono::milliseconds(50));
    io.restart();
    return taken.value_or(false);
  };
  // The session the save is of: its bytes are put in place.
  const auto own = scratch.write("s1.session", "older bytes");
  ASSERT_TRUE(take(own));
  EXPECT_EQ(testsupport::read_file(own), saved);
  keeper.stopped({1, "demo"}, own);
  // Started again since: the new session starts afresh.
  const auto fresh = scratch.write("s2r5.session", "a session made anew");
  ASSERT_TRUE(take(fresh));
  EXPECT_EQ(testsupport::read_file(fresh), "a session made anew");
  keeper.finish();
}

// A database whose lease renewals are slow, as they are when the rows hold
// thousands of large sessions.
class SlowRenewals : public Connection {
 public:
  SlowRenewals(std::unique_ptr<Connection> db, std::atomic<int>& renewals)
      : db_(std::move(db)), renewals_(renewals) {}
  server::sql::Result query(std::string_view statement,
                            const std::vector<server::sql::Parameter>& parameters) override {
    if (statement.starts_with("UPDATE stored_session SET lease_expires")) {
      std::this_thread::sleep_for(20ms);
      ++renewals_;
    }
    return db_->query(statement, parameters);
  }
  Engine engine() const override { return db_->engine(); }

 private:
  std::unique_ptr<Connection> db_;
  std::atomic<int>& renewals_;
};

// Renewals slower than their interval do not pile up behind each other: when
// the server stops asking, at most the one asked for last is still to run.
TEST(SessionKeeper, ARenewalSlowerThanItsIntervalIsNotAskedForAgainWhileItRuns) {
  testsupport::Scratch scratch;
  const std::string database = scratch.path("course.db").string();
  make_schema(database);
  std::atomic<int> renewals{0};
  boost::asio::io_context io;
  server::SessionKeeper::Timing timing;
  timing.lease = lease;
  timing.renew = 1ms;
  server::SessionKeeper keeper(
      io, std::make_unique<SlowRenewals>(server::sql::connect(database), renewals), {}, timing);
  std::optional<bool> taken;
  keeper.take({1, "demo"}, scratch.write("s1.session", "a session"), [&](bool ok) { taken = ok; });
  for (int i = 0; i < 100 && !taken; ++i) io.run_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(taken.value_or(false));
  io.restart();
  io.run_for(std::chrono::milliseconds(300));
  const int asked_while_running = renewals;
  keeper.finish();  // runs what is left to run
  EXPECT_GT(asked_while_running, 0);
  EXPECT_LE(renewals - asked_while_running, 1);
}

}  // namespace

// The server's database on either engine: one schema, its version, and the
// `course learner` commands on a shared PostgreSQL database.
#include <gtest/gtest.h>

#include <thread>

#include "server/accounts.h"
#include "server/database.h"
#include "server/test_postgres.h"
#include "server/test_server.h"
#include "testsupport/course.h"

namespace {

using server::testing::course_with_input;

TEST(DatabaseEngines, ServersStartingAtOnceBringOneSchemaToTheSameVersion) {
  auto& cluster = server::testing::shared_cluster();
  ASSERT_TRUE(cluster.started()) << cluster.problem();
  testsupport::Scratch scratch;
  for (const std::string& database : {cluster.new_database(), scratch.path("course.db").string()}) {
    std::vector<std::string> problems(4);
    std::vector<int> versions(4, 0);
    std::vector<std::thread> servers;
    for (std::size_t i = 0; i < problems.size(); ++i) {
      servers.emplace_back([&, i] {
        try {
          server::Database db(database);
          versions[i] = db.schema_version();
        } catch (const std::exception& problem) {
          problems[i] = problem.what();
        }
      });
    }
    for (auto& thread : servers) thread.join();
    for (std::size_t i = 0; i < problems.size(); ++i) {
      EXPECT_EQ(problems[i], "") << database;
      EXPECT_EQ(versions[i], versions.front()) << database;
    }
    EXPECT_GE(versions.front(), 3) << database;
    // A newer schema than this server knows is refused, not used.
    server::Database db(database);
    if (database.starts_with("postgresql://"))
      db.query("UPDATE schema_version SET version = 999");
    else
      db.query("PRAGMA user_version = 999");
    EXPECT_THROW(server::Database again(database), server::DatabaseError) << database;
  }
}

// What the accounts promise, on each engine: ids never given again, failed
// sign-ins that slow a name down from its address, tokens that end.
TEST(DatabaseEngines, AccountsKeepTheirPromisesOnEitherEngine) {
  auto& cluster = server::testing::shared_cluster();
  ASSERT_TRUE(cluster.started()) << cluster.problem();
  testsupport::Scratch scratch;
  for (const std::string& database : {cluster.new_database(), scratch.path("course.db").string()}) {
    server::Database db(database);
    server::Accounts accounts(db);
    const std::int64_t ann = accounts.add("ann", "a-long-password", false);
    const std::int64_t bob = accounts.add_invited("bob", false, 40).id;
    EXPECT_GT(bob, 40) << database;
    EXPECT_EQ(accounts.remove("bob"), bob) << database;
    EXPECT_GT(accounts.add_invited("cat", false).id, bob) << database;
    EXPECT_GT(accounts.add("dan", "a-long-password", false), bob) << database;

    const std::int64_t now = 1'000'000;
    EXPECT_FALSE(accounts.sign_in("ann", "wrong-password", "10.0.0.1", now).learner) << database;
    EXPECT_FALSE(accounts.sign_in("ann", "wrong-password", "10.0.0.1", now).learner) << database;
    EXPECT_FALSE(accounts.sign_in("ann", "wrong-password", "10.0.0.1", now).learner) << database;
    const auto slowed = accounts.sign_in("ann", "a-long-password", "10.0.0.1", now);
    EXPECT_FALSE(slowed.learner) << database;
    EXPECT_GT(slowed.retry_after.count(), 0) << database;
    const auto elsewhere = accounts.sign_in("ann", "a-long-password", "10.0.0.2", now);
    ASSERT_TRUE(elsewhere.learner) << database;
    EXPECT_EQ(elsewhere.learner->id, ann) << database;

    const std::string token = accounts.new_token(ann, now, 3600);
    EXPECT_TRUE(accounts.token_learner(token, now + 10)) << database;
    EXPECT_FALSE(accounts.token_learner(token, now + 3601)) << database;
    accounts.revoke(token);
    EXPECT_FALSE(accounts.token_learner(token, now + 10)) << database;
  }
}

TEST(DatabaseEngines, LearnerCommandsKeepTheAccountsInTheSharedDatabase) {
  auto& cluster = server::testing::shared_cluster();
  ASSERT_TRUE(cluster.started()) << cluster.problem();
  const std::string database = cluster.new_database();
  testsupport::Scratch one;
  testsupport::Scratch other;
  const auto learner = [&](const testsupport::Scratch& machine, std::vector<std::string> args,
                           const std::string& input) {
    args.insert(args.begin() + 1,
                {"--state", machine.path("state").string(), "--database", database});
    args.insert(args.begin(), "learner");
    return course_with_input(args, input);
  };
  EXPECT_EQ(learner(one, {"add", "ann"}, "a-long-password\n").status, 0);
  EXPECT_EQ(learner(other, {"add", "--trainer", "tess"}, "another-password\n").status, 0);
  // A name taken on one machine is taken on the other.
  EXPECT_EQ(learner(other, {"add", "ann"}, "a-long-password\n").status, 1);
  EXPECT_EQ(learner(other, {"list"}, "").out, learner(one, {"list"}, "").out);
  EXPECT_NE(learner(one, {"list"}, "").out.find("tess"), std::string::npos);
  EXPECT_EQ(learner(other, {"remove", "ann"}, "").status, 0);
  EXPECT_EQ(learner(one, {"list"}, "").out.find("ann"), std::string::npos);
  // No state folder's SQLite file took the accounts.
  EXPECT_FALSE(std::filesystem::exists(one.path("state") / "course.db"));
  // A database that cannot be reached is an error that says so, with no password.
  const auto unreachable =
      course_with_input({"learner", "list", "--state", one.path("state").string(), "--database",
                         "postgresql://course:secret-word@127.0.0.1:1/none"},
                        "");
  EXPECT_EQ(unreachable.status, 1);
  EXPECT_NE(unreachable.err.find("cannot connect to the database"), std::string::npos)
      << unreachable.err;
  EXPECT_EQ(unreachable.err.find("secret-word"), std::string::npos) << unreachable.err;
}

}  // namespace

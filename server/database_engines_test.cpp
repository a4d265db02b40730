// The server's database on either engine: one schema, its version, and the
// `course learner` commands on a shared PostgreSQL database.
#include <gtest/gtest.h>

#include <thread>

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

// The accounts, the sign-in limits and the progress the trainer sees, on a
// database of a scratch folder: what a server's users meet, without a server.
#include "server/accounts.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "course/progress.h"
#include "frame/block.h"
#include "platform/session.h"
#include "server/database.h"
#include "server/progress.h"
#include "server/sign_in_limiter.h"
#include "testsupport/course.h"

namespace {

using server::Accounts;
using server::Database;
using testsupport::Scratch;

// Seconds passed to the account calls as the current time. Tests move time on by adding to it, so
// none has to sleep through a wait or an expiry.
constexpr std::int64_t now = 1'700'000'000;

// For statements whose first column of the first row is a number. COUNT(*) gives a row even on an
// empty table, so at(0) finds one.
std::int64_t count(Database& db, const std::string& sql) {
  return server::as_int(db.query(sql).at(0).at(0));
}

TEST(Accounts, IdsAreNeverGivenAgainAfterARemoval) {
  Scratch scratch;
  Database db(scratch.path("course.db"));
  Accounts accounts(db);
  EXPECT_EQ(accounts.add("ann", "a-long-password", false), 1);
  EXPECT_EQ(accounts.add("bob", "a-long-password", false), 2);
  // Bob holds the highest id when he goes, the case in which one above the highest present would
  // give 2 again; carol must get 3.
  EXPECT_EQ(accounts.remove("bob"), 2);
  EXPECT_EQ(accounts.add("carol", "a-long-password", false), 3);
  // Files of an id the database no longer knows (an older server's removal).
  EXPECT_EQ(accounts.add("dave", "a-long-password", false, 7), 8);
}

// A database of the first schema, whose ids were given again: it keeps its
// accounts, sign-ins and progress, and gives no removed id again from now on.
TEST(Accounts, AnOlderDatabaseKeepsItsRowsAndGivesNoIdAgain) {
  Scratch scratch;
  const auto file = scratch.path("course.db");
  {
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &old), SQLITE_OK);
    // Here learner.id is a plain INTEGER PRIMARY KEY, which SQLite fills with one above the
    // highest id present, so a removed last id comes back. failed_signin is keyed by name alone,
    // without an address.
    const char* schema =
        "CREATE TABLE learner (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
        "password_hash TEXT NOT NULL, trainer INTEGER NOT NULL DEFAULT 0, created INTEGER NOT "
        "NULL);"
        "CREATE TABLE signin_token (token_hash TEXT PRIMARY KEY, learner_id INTEGER NOT NULL "
        "REFERENCES learner(id) ON DELETE CASCADE, expires INTEGER NOT NULL);"
        "CREATE TABLE failed_signin (name TEXT PRIMARY KEY, failures INTEGER NOT NULL, "
        "last_failure INTEGER NOT NULL);"
        "CREATE TABLE progress (learner_id INTEGER NOT NULL REFERENCES learner(id) ON DELETE "
        "CASCADE, course TEXT NOT NULL, session_id TEXT NOT NULL, step TEXT NOT NULL DEFAULT '', "
        "results TEXT NOT NULL DEFAULT '{}', report TEXT NOT NULL DEFAULT '', finished INTEGER "
        "NOT NULL DEFAULT 0, updated INTEGER NOT NULL, PRIMARY KEY (learner_id, course));"
        "INSERT INTO learner VALUES (1, 'ann', 'x', 0, 1), (2, 'bob', 'x', 0, 1);"
        "INSERT INTO signin_token VALUES ('h', 1, 99999999999);"
        "INSERT INTO progress (learner_id, course, session_id, step, updated) "
        "VALUES (1, 'demo', 's1', 'step 3 of 9', 1);"
        "PRAGMA user_version = 1;";
    ASSERT_EQ(sqlite3_exec(old, schema, nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before Database opens the same file, so that this connection holds no lock on it.
    sqlite3_close(old);
  }
  Database db(file);
  // Both signin_token and progress refer to learner with ON DELETE CASCADE, so an upgrade that
  // dropped and rebuilt learner carelessly could take these rows with it.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM signin_token"), 1);
  EXPECT_EQ(db.query("SELECT step FROM progress WHERE learner_id = 1").at(0).at(0),
            server::Value(std::string("step 3 of 9")));
  Accounts accounts(db);
  EXPECT_EQ(accounts.remove("bob"), 2);
  // Only id 1 is left in the table by now, so getting 3 shows that bob's id is remembered although
  // it was given under the old schema.
  EXPECT_EQ(accounts.add("carol", "a-long-password", false), 3);
  EXPECT_EQ(accounts.remove("ann"), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM progress"), 0);
}

TEST(Accounts, OnePasswordLimitForAddingAndSigningIn) {
  Scratch scratch;
  Database db(scratch.path("course.db"));
  Accounts accounts(db);
  // The limit is inclusive: 1024 characters pass in add and in sign_in, 1025 are refused, and the
  // seven of "seven77" fall one short. If sign_in allowed less than add, an account could be made
  // that nobody can enter.
  const std::string longest(server::maximum_password_length, 'p');
  accounts.add("ann", longest, false);
  EXPECT_TRUE(accounts.sign_in("ann", longest, "127.0.0.1", now).learner);
  EXPECT_THROW(accounts.add("bob", longest + "p", false), server::AccountError);
  EXPECT_THROW(accounts.set_password("ann", longest + "p"), server::AccountError);
  EXPECT_THROW(accounts.add("bob", "seven77", false), server::AccountError);
}

TEST(Accounts, WrongTriesWaitLongerEachTimeUpToFiveMinutes) {
  // From free_failures on, the wait is 2^(failures - 3) seconds: 10 failures give 2^7 = 128 and 11
  // give 256, while 12 would give 512 and are cut to 300. 40 checks that the cap holds far beyond
  // that.
  const std::vector<std::pair<std::int64_t, std::int64_t>> waits = {
      {0, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 4}, {10, 128}, {11, 256}, {12, 300}, {40, 300}};
  for (const auto& [failures, wait] : waits)
    EXPECT_EQ(server::wait_after(failures), wait) << failures << " failures";
}

// The backoff holds a name at one address only; a good sign-in clears it.
TEST(Accounts, FailuresSlowDownTheNameFromTheirAddressOnly) {
  Scratch scratch;
  Database db(scratch.path("course.db"));
  Accounts accounts(db);
  accounts.add("ann", "ann-password", false);
  // The failures standing before these tries are 0, 1 and 2, all below free_failures, so each gets
  // a plain refusal without a wait.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(accounts.sign_in("ann", "wrong", "192.0.2.7", now).retry_after.count(), 0) << i;
  // Three failures now stand and wait_after(3) is one second, so even the right password is held
  // back at this moment.
  EXPECT_GT(accounts.sign_in("ann", "ann-password", "192.0.2.7", now).retry_after.count(), 0);
  EXPECT_TRUE(accounts.sign_in("ann", "ann-password", "127.0.0.1", now).learner);
  // Later the attacker's address may try again; its failures still count.
  EXPECT_TRUE(accounts.sign_in("ann", "ann-password", "192.0.2.7", now + 2).learner);
  // If the good sign-in did not clear the count, the second round would start from two failures,
  // reach three with its first wrong try and hold back the right password, as the time stands
  // still at now + 10.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 2; ++i) accounts.sign_in("ann", "wrong", "127.0.0.1", now + 10);
    EXPECT_TRUE(accounts.sign_in("ann", "ann-password", "127.0.0.1", now + 10).learner) << round;
  }
}

TEST(Accounts, TriesAtOnceAreCountedOneByOne) {
  Scratch scratch;
  const auto file = scratch.path("course.db");
  {
    Database db(file);
    Accounts(db).add("ann", "ann-password", false);
  }
  // Counts the tries that were let through: a wrong password that was checked reports no wait, one
  // that was held back reports some.
  std::atomic<int> checked{0};
  std::vector<std::thread> tries;
  for (int i = 0; i < 40; ++i)
    tries.emplace_back([&] {
      // A connection for each thread, so the counting has to hold in the database itself and not
      // through a lock inside one object.
      Database db(file);
      Accounts accounts(db);
      if (accounts.sign_in("ann", "wrong", "192.0.2.7", now).retry_after.count() == 0) ++checked;
    });
  for (std::thread& t : tries) t.join();
  // All 40 tries carry the same time, so no wait runs out in between. Were a failure written only
  // after its hash check, several threads could read the same low count and more than three would
  // pass.
  EXPECT_EQ(checked.load(), server::free_failures);
}

TEST(Accounts, TheFailedSignInTableForgetsOldRowsAndStaysBounded) {
  Scratch scratch;
  Database db(scratch.path("course.db"));
  Accounts accounts(db);
  accounts.sign_in("nobody", "wrong", "192.0.2.7", now);
  accounts.sign_in("no-one", "wrong", "192.0.2.7", now + 10);
  // The first failure is now 3605 seconds old and is dropped, the second is 3595 seconds old and
  // stays; with this new one that leaves two rows.
  accounts.sign_in("none", "wrong", "192.0.2.8", now + server::failures_kept_for + 5);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM failed_signin"), 2);
  // Fills the table past its limit directly, without 10050 sign-ins. These rows are only six
  // seconds old at the next try, so age cannot remove them and only the row limit can.
  db.query(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10050) "
      "INSERT INTO failed_signin SELECT 'name' || i, 'a', 1, ? FROM n",
      {now + server::failures_kept_for});
  accounts.sign_in("another", "wrong", "192.0.2.9", now + server::failures_kept_for + 6);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM failed_signin"), server::failure_rows_kept);
  // The newest row must survive the trimming, or a full table would let new names fail without
  // being slowed down.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM failed_signin WHERE name = 'another'"), 1);
}

// Why a token signs no one in any more, as the learner's page is told.
TEST(Accounts, AnEndedSignInSaysWhy) {
  Scratch scratch;
  Database db(scratch.path("course.db"));
  Accounts accounts(db);
  accounts.add("ann", "ann-password", false);
  const std::int64_t ann = accounts.list().at(0).id;
  // Two tokens of one learner, so that revoking one shows the other still at work.
  const std::string kept = accounts.new_token(ann, now, 3600);
  const std::string out = accounts.new_token(ann, now, 3600);
  accounts.revoke(out);
  EXPECT_EQ(accounts.token_ended(kept, ann, now), "");
  EXPECT_NE(accounts.token_ended(out, ann, now).find("Signed out"), std::string::npos);
  // A token has already ended at the very second its lifetime is up, not one later.
  EXPECT_NE(accounts.token_ended(kept, ann, now + 3600).find("expired"), std::string::npos);
  EXPECT_FALSE(accounts.token_learner(out, now));
  accounts.set_password("ann", "another-password");
  // Asked at now, well within the token's lifetime, so expiry cannot be the reason given.
  EXPECT_NE(accounts.token_ended(kept, ann, now).find("password was changed"), std::string::npos);
  EXPECT_FALSE(accounts.token_learner(kept, now));
  accounts.remove("ann");
  // The password change had ended this token too; once the account is gone, the removal is the
  // reason that is told.
  EXPECT_EQ(accounts.token_ended(kept, ann, now), "Your account was removed.");
}

TEST(SignInLimiter, EachAddressAndTheWholeServerHaveTheirTries) {
  using Clock = server::SignInLimiter::Clock;
  const Clock::time_point t0 = Clock::now();
  // Three tries for one address and four for the whole server. Passing t0 by hand keeps tries from
  // coming back with time between the calls.
  server::SignInLimiter limiter(server::SignInLimits{3, 1.0, 4, 1.0});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.take("a", t0).count(), 0) << i;
  EXPECT_EQ(limiter.take("a", t0).count(), 1);
  limiter.give_back("a");  // a good sign-in costs nothing
  EXPECT_EQ(limiter.take("a", t0).count(), 0);
  // The server's fourth try: a took three, gave one back and took it again. The refused take of a
  // must not have counted, or b would be refused here.
  EXPECT_EQ(limiter.take("b", t0).count(), 0);
  EXPECT_EQ(limiter.take("c", t0).count(), 1) << "the server's tries are used up";
  EXPECT_EQ(limiter.take("a", t0 + std::chrono::seconds(2)).count(), 0);
}

// The trainer's view of a course whose steps name results: the step the
// learner is at, and the results of every step up to and with it.
TEST(TrainerView, TheStepAndItsResultsAreTheLearnersCurrentOnes) {
  Scratch scratch;
  server::Course course;
  course.name = "c";
  course.step_results = {
      {{"status_table[11]", frame::cells::status_table[11].at, false, "status_table[11]", {}}},
      {{"status_table[12]", frame::cells::status_table[12].at, false, "status_table[12]", {}}},
      {{"status_table[13]", frame::cells::status_table[13].at, false, "status_table[13]", {}}}};
  platform::Session session = platform::new_session();
  // All three entries are filled, so the absence of status_table[13] from the results shows that a
  // later step is left out even when it has a value.
  session.block.set(frame::cells::status_table[11], 4);
  session.block.set(frame::cells::status_table[12], 5);
  session.block.set(frame::cells::status_table[13], 6);
  controller::Progress place;
  place.begun = true;
  place.phase = controller::Phase::handing_back;
  // Counted from zero: 1 is the second step, shown as "step 2 of 3", and the results of steps 0
  // and 1 are reported.
  place.step = 1;
  place.steps = 3;
  place.id = "quiz";
  controller::write_progress(session.block, place);
  const auto file = scratch.path("s1.session");
  platform::save_session(file, session);
  server::Progress progress;
  server::read_progress(file, course, progress);
  EXPECT_EQ(progress.step, "step 2 of 3 (quiz)");
  EXPECT_EQ(nlohmann::json::parse(progress.results),
            nlohmann::json({{"status_table[11]", 4}, {"status_table[12]", 5}}));
  EXPECT_FALSE(progress.finished);
}

}  // namespace

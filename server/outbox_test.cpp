// The outbox on either engine: each message delivered once, in the order of
// its stream, across restarts, with two servers on one database, and again
// later when its receiver failed.
#include "server/outbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/database.h"
#include "server/test_postgres.h"
#include "testsupport/background.h"
#include "testsupport/course.h"

namespace {

using namespace std::chrono_literals;
using server::Delivery;
using server::OutboxMessage;

// Quick retries for the tests.
server::OutboxSettings quick() {
  // With these settings the waits after failed tries are 20, 40, 80 and then 80 ms again. The
  // lease is as long as the longest wait in these tests, so a row still leased would show as a
  // timeout, not as a late delivery.
  server::OutboxSettings settings;
  settings.first_retry = 20ms;
  settings.longest_retry = 80ms;
  settings.lease = 10s;
  settings.poll = 20ms;
  settings.batch = 8;
  return settings;
}

// A receiver that keeps what it was given, in order, and fails the first
// tries of the streams it is told to.
class Receiver {
 public:
  // Runs on an outbox's sending thread, or on those of two outboxes at once, while the test's
  // thread reads the results, so each access to the members takes the lock.
  Delivery take(const OutboxMessage& message) {
    const std::lock_guard hold(lock_);
    // Failures are counted by stream, but they all fall on its oldest unsent message, as the
    // outbox claims no later one before that is delivered or refused.
    if (auto failing = failures_.find(message.stream);
        failing != failures_.end() && failing->second > 0) {
      --failing->second;
      tries_[message.id].push_back(std::chrono::steady_clock::now());
      return Delivery{Delivery::Outcome::later, "receiver down"};
    }
    // A refusal returns before anything is recorded, so a refused message counts neither in
    // wait_for nor in tries().
    if (message.body == "bad") return Delivery{Delivery::Outcome::refused, "not taken"};
    tries_[message.id].push_back(std::chrono::steady_clock::now());
    got_.push_back(message);
    arrived_.notify_all();
    // An empty Delivery means delivered, the default outcome.
    return {};
  }
  void fail(const std::string& stream, int tries) {
    const std::lock_guard hold(lock_);
    failures_[stream] = tries;
  }
  // Waits (10 s at most) until `count` messages arrived.
  bool wait_for(std::size_t count) {
    // The count runs over the receiver's whole life, not from this call, so a test that restarts
    // its outbox passes the running total.
    std::unique_lock hold(lock_);
    return arrived_.wait_for(hold, 10s, [&] { return got_.size() >= count; });
  }
  std::vector<OutboxMessage> got() {
    const std::lock_guard hold(lock_);
    return got_;
  }
  std::map<std::int64_t, std::vector<std::chrono::steady_clock::time_point>> tries() {
    const std::lock_guard hold(lock_);
    return tries_;
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<OutboxMessage> got_;
  std::map<std::string, int> failures_;
  std::map<std::int64_t, std::vector<std::chrono::steady_clock::time_point>> tries_;
};

// The sender keeps a reference to the receiver, which must therefore outlive the outbox. It is
// registered before start(), which starts no thread while there are no senders.
std::unique_ptr<server::Outbox> outbox_for(const std::string& database, Receiver& receiver,
                                           const std::string& holder,
                                           server::OutboxSettings settings = quick()) {
  auto outbox = std::make_unique<server::Outbox>(database, holder, settings);
  outbox->add_sender("test", [&receiver](const OutboxMessage& m) { return receiver.take(m); });
  outbox->start();
  return outbox;
}

// Waits until no message is left to send (10 s at most).
bool all_done(server::Database& db) {
  // The receiver has a message before the outbox marks its row, so wait_for alone does not show
  // that the table is up to date; this polls the table itself. A refused row counts as done.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    if (server::as_int(
            db.query("SELECT COUNT(*) FROM outbox WHERE sent = 0 AND refused = 0").at(0).at(0)) ==
        0)
      return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// The bodies each stream received, in order.
std::map<std::string, std::vector<std::string>> by_stream(const std::vector<OutboxMessage>& got) {
  std::map<std::string, std::vector<std::string>> streams;
  for (const auto& message : got) streams[message.stream].push_back(message.body);
  return streams;
}

class OutboxTest : public ::testing::TestWithParam<std::string> {
 protected:
  std::string database() {
    // Each test calls this once and gives the same string to its own connection and to its
    // outboxes, so that they share one table.
    if (GetParam() == "sqlite") return scratch_.path("course.db").string();
    auto& cluster = server::testing::shared_cluster();
    // ADD_FAILURE and not ASSERT_TRUE, which GoogleTest allows only in functions that return void.
    if (!cluster.started()) ADD_FAILURE() << cluster.problem();
    return cluster.new_database();
  }
  testsupport::Scratch scratch_;
};

TEST_P(OutboxTest, EachMessageIsSentOnceAcrossARestartAndNotForARolledBackChange) {
  // The local variable hides the member function of the same name, hence the this->.
  const std::string database = this->database();
  server::Database db(database);
  server::enqueue(db, "test", "lrs", "one", "ann");
  // The exception leaves the transaction after the row was inserted. Were the row kept, ann's
  // stream would show it between "one" and "two".
  EXPECT_THROW(db.transaction([&] {
    server::enqueue(db, "test", "lrs", "rolled back", "ann");
    throw std::runtime_error("the change failed");
  }),
               std::runtime_error);
  db.transaction([&] { server::enqueue(db, "test", "lrs", "two", "ann"); });
  Receiver receiver;
  {
    auto outbox = outbox_for(database, receiver, "server-1");
    ASSERT_TRUE(receiver.wait_for(2));
    ASSERT_TRUE(all_done(db));
  }
  // Written while no server ran, and one a server claimed and stopped
  // before it marked it sent: its lease ends and it is sent again.
  server::enqueue(db, "test", "lrs", "three", "ann");
  const std::int64_t held = server::enqueue(db, "test", "lrs", "four", "bob");
  // A lease_expires of 0 has already ended for any clock, so the next round claims the row whoever
  // its holder is, and the test need not sit through a real lease.
  db.query("UPDATE outbox SET holder = 'gone', lease_expires = ? WHERE id = ?",
           {std::int64_t{0}, held});
  {
    auto outbox = outbox_for(database, receiver, "server-1");
    ASSERT_TRUE(receiver.wait_for(4));
    ASSERT_TRUE(all_done(db));
  }
  const auto streams = by_stream(receiver.got());
  EXPECT_EQ(streams.at("ann"), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(streams.at("bob"), (std::vector<std::string>{"four"}));
  EXPECT_EQ(receiver.got().size(), 4U);
  // A message another server holds under a lease that has not ended waits.
  const std::int64_t leased = server::enqueue(db, "test", "lrs", "five", "cat");
  // 2 to the 50th milliseconds lies more than 35,000 years after 1970, so this lease cannot end
  // during the test.
  db.query("UPDATE outbox SET holder = 'other', lease_expires = ? WHERE id = ?",
           {std::int64_t{1} << 50, leased});
  // A stream of its own, so that "five" does not hold it up; its arrival shows that the outbox was
  // running rounds while "five" waited.
  server::enqueue(db, "test", "lrs", "six", "dan");
  {
    auto outbox = outbox_for(database, receiver, "server-1");
    // No all_done here: "five" stays unsent, so it would use up its 10 s and return false.
    ASSERT_TRUE(receiver.wait_for(5));
  }
  EXPECT_EQ(receiver.got().back().body, "six");
  EXPECT_EQ(receiver.got().size(), 5U);
  // The one server of a database gives up the leases left by its last run.
  {
    // Built by hand and not with outbox_for, because release_leases() has to come between the
    // constructor and start().
    server::Outbox outbox(database, "server-1", quick());
    outbox.add_sender("test", [&receiver](const OutboxMessage& m) { return receiver.take(m); });
    outbox.release_leases();
    outbox.start();
    ASSERT_TRUE(receiver.wait_for(6));
    ASSERT_TRUE(all_done(db));
  }
  EXPECT_EQ(receiver.got().back().body, "five");
  EXPECT_EQ(receiver.got().size(), 6U);
}

TEST_P(OutboxTest, TwoServersOnOneDatabaseSendEachMessageOnceInItsStreamsOrder) {
  const std::string database = this->database();
  server::Database db(database);
  // Declared before the outboxes so that it is destroyed after them, also when an ASSERT leaves
  // the test early.
  Receiver receiver;
  auto first = outbox_for(database, receiver, "server-1");
  auto second = outbox_for(database, receiver, "server-2");
  constexpr int streams = 6;
  constexpr int each = 15;
  for (int i = 0; i < each; ++i)
    for (int s = 0; s < streams; ++s) {
      // Waking one server only makes it look sooner; either may claim any stream's next message,
      // so one stream's messages can pass through both.
      server::enqueue(db, "test", "lrs", std::to_string(i), "learner " + std::to_string(s));
      (s % 2 ? first : second)->wake();
    }
  ASSERT_TRUE(receiver.wait_for(streams * each));
  ASSERT_TRUE(all_done(db));
  // Ending both outboxes joins their threads, so no repeat can still arrive after the results are
  // read: exactly 6 * 15 = 90 messages must be there.
  first.reset();
  second.reset();
  std::vector<std::string> expected;
  for (int i = 0; i < each; ++i) expected.push_back(std::to_string(i));
  const auto got = by_stream(receiver.got());
  ASSERT_EQ(got.size(), std::size_t{streams});
  for (const auto& [stream, bodies] : got) EXPECT_EQ(bodies, expected) << stream;
  EXPECT_EQ(receiver.got().size(), std::size_t{streams * each});
}

TEST_P(OutboxTest, AFailingReceiverIsTriedAgainLaterInOrderAndARefusalDoesNotHoldUpItsStream) {
  const std::string database = this->database();
  server::Database db(database);
  Receiver receiver;
  receiver.fail("ann", 4);
  const std::int64_t first = server::enqueue(db, "test", "lrs", "a1", "ann");
  server::enqueue(db, "test", "lrs", "a2", "ann");
  server::enqueue(db, "test", "lrs", "bad", "bob");
  server::enqueue(db, "test", "lrs", "b2", "bob");
  {
    auto outbox = outbox_for(database, receiver, "server-1");
    // Three arrive, a1, a2 and b2; "bad" is refused and never counted.
    ASSERT_TRUE(receiver.wait_for(3));
    ASSERT_TRUE(all_done(db));
  }
  const auto streams = by_stream(receiver.got());
  EXPECT_EQ(streams.at("ann"), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(streams.at("bob"), (std::vector<std::string>{"b2"}));
  // Four failed tries and the fifth that delivered, each wait at least the
  // backoff's (less the millisecond the table's times are rounded to).
  const auto tries = receiver.tries().at(first);
  ASSERT_EQ(tries.size(), 5U);
  const auto settings = quick();
  // The gaps must reach 19, 39, 79 and 79 ms: try i + 1 comes after the wait for i failures.
  for (std::size_t i = 1; i < tries.size(); ++i)
    EXPECT_GE(tries[i] - tries[i - 1],
              server::retry_wait(settings, static_cast<std::int64_t>(i)) - 1ms)
        << "try " << i + 1;
  const auto row =
      db.query("SELECT attempts, sent, refused, problem FROM outbox WHERE id = ?", {first});
  // Failed tries and the delivering one each add one: 4 + 1. The sent and refused columns hold the
  // time in milliseconds, or 0 while it has not happened.
  EXPECT_EQ(server::as_int(row.at(0).at(0)), 5);
  EXPECT_GT(server::as_int(row.at(0).at(1)), 0);
  const auto refused =
      db.query("SELECT sent, refused, problem FROM outbox WHERE body = 'bad'").at(0);
  EXPECT_EQ(server::as_int(refused.at(0)), 0);
  EXPECT_GT(server::as_int(refused.at(1)), 0);
  EXPECT_EQ(server::as_text(refused.at(2)), "not taken");
}

TEST_P(OutboxTest, AReceiverThatCannotBeReachedIsTriedOnceForAllItsMessagesInARound) {
  const std::string database = this->database();
  server::Database db(database);
  // A stream for each message, so that one round can claim them all: the five fit in the batch of
  // 8. In a shared stream only the first would be claimed, and the rule for a failing destination
  // would not be reached.
  for (const char* stream : {"ann", "bob", "cat", "dan"})
    server::enqueue(db, "test", "down", "x", stream);
  server::enqueue(db, "test", "up", "y", "eve");
  std::mutex lock;
  std::map<std::string, int> tries;
  auto settings = quick();
  // Both limits are raised, as retry_wait never returns more than longest_retry, which quick()
  // sets to 80 ms. With an hour to wait, no second try can fall within the test.
  settings.first_retry = std::chrono::hours(1);
  settings.longest_retry = std::chrono::hours(1);
  {
    server::Outbox outbox(database, "server-1", settings);
    outbox.add_sender("test", [&](const OutboxMessage& message) {
      const std::lock_guard hold(lock);
      ++tries[message.destination];
      return message.destination == "down" ? Delivery{Delivery::Outcome::later, "no route"}
                                           : Delivery{};
    });
    outbox.start();
    // Every message to "down" waits for the hour of the one that failed.
    const std::int64_t later = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   (std::chrono::system_clock::now() + 50min).time_since_epoch())
                                   .count();
    // All four rows must be due over 50 minutes from now with no lease: the one that failed, and
    // the three given back with its next_try.
    ASSERT_TRUE(testsupport::wait_until([&] {
      return server::as_int(db.query("SELECT COUNT(*) FROM outbox WHERE destination = 'down' "
                                     "AND next_try > ? AND lease_expires = 0",
                                     {later})
                                .at(0)
                                .at(0)) == 4 &&
             server::as_int(db.query("SELECT COUNT(*) FROM outbox WHERE sent > 0").at(0).at(0)) ==
                 1;
    }));
  }
  // Read without the lock, since the outbox has ended and its thread with it.
  EXPECT_EQ(tries["down"], 1);
  EXPECT_EQ(tries["up"], 1);
  // Giving a message back untried leaves its attempts alone, so only the one real try is in the
  // sum.
  EXPECT_EQ(
      server::as_int(
          db.query("SELECT SUM(attempts) FROM outbox WHERE destination = 'down'").at(0).at(0)),
      1);
}

// database() takes any value but "sqlite" to mean PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, OutboxTest, ::testing::Values("sqlite", "postgresql"));

TEST(OutboxRetry, WaitsDoubleFromTheFirstUpToTheLongest) {
  server::OutboxSettings settings;
  settings.first_retry = 1000ms;
  settings.longest_retry = 5000ms;
  // The fourth wait would be 8000 ms and is cut to 5000. The case of 60 shows that doubling stops
  // at the limit: 1000 doubled 59 times would overflow 64 bits.
  const std::vector<std::pair<std::int64_t, std::chrono::milliseconds>> cases{
      {1, 1000ms}, {2, 2000ms}, {3, 4000ms}, {4, 5000ms}, {60, 5000ms}};
  for (const auto& [attempts, wait] : cases)
    EXPECT_EQ(server::retry_wait(settings, attempts), wait) << attempts;
}

}  // namespace

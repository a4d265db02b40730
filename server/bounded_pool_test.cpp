/*
 * Checks the pool from three sides: how its threads are scheduled, what it does when its queue is
 * full, and how many threads background work is given. The last test looks at a running server
 * from outside, reading the nice value of its threads under /proc, to see that only the background
 * ones were lowered.
 */
#include "server/bounded_pool.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/test_client.h"
#include "server/test_server.h"

namespace {

using server::BoundedPool;
using server::PoolPriority;

struct Scheduling {
  int nice = 0;
  int policy = 0;
  bool operator==(const Scheduling&) const = default;
};

// On Linux the nice value belongs to the thread, so the thread id is passed; 0 means the calling
// thread.
Scheduling this_thread_scheduling() {
  return {getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), sched_getscheduler(0)};
}

Scheduling scheduling_in(PoolPriority priority) {
  BoundedPool pool(1, 1, priority);
  std::promise<Scheduling> seen;
  EXPECT_TRUE(pool.try_post([&seen] { seen.set_value(this_thread_scheduling()); }));
  // Blocks until the job has run, since the answer must come from the pool's own thread.
  return seen.get_future().get();
}

TEST(BoundedPool, BackgroundThreadsRunBelowEverythingElseAndNormalOnesAsTheirMaker) {
  const Scheduling maker = this_thread_scheduling();
  EXPECT_EQ(scheduling_in(PoolPriority::normal), maker);
  EXPECT_EQ(scheduling_in(PoolPriority::background), (Scheduling{19, SCHED_BATCH}));
  // Only the pool's own threads were lowered.
  EXPECT_EQ(this_thread_scheduling(), maker);
}

TEST(BoundedPool, AJobOfferedToAFullQueueIsRefusedAndTheQueuedOnesRun) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  std::promise<void> second_ran;
  // Declared after the promises, so it is destroyed first and joins its thread while they still
  // exist.
  BoundedPool pool(1, 1);
  ASSERT_TRUE(pool.try_post([&started, released] {
    started.set_value();
    released.wait();
  }));
  // Once the first job has started it no longer takes the queue's single place, so the second is
  // sure to fit and the third to be refused.
  started.get_future().wait();
  EXPECT_TRUE(pool.try_post([&second_ran] { second_ran.set_value(); }));
  EXPECT_FALSE(pool.try_post([] {}));
  release.set_value();
  second_ran.get_future().wait();
}

TEST(BoundedPool, BackgroundWorkTakesFewerThreadsThanCores) {
  struct Case {
    int wanted;
    unsigned cores;
    std::size_t threads;
  };
  // 8 wanted on 4 cores gives 3. Nothing wanted, a negative number or an unknown core count (0)
  // still gives 1.
  for (const Case c : {Case{2, 15, 2}, Case{2, 2, 1}, Case{8, 4, 3}, Case{0, 4, 1}, Case{-3, 4, 1},
                       Case{2, 1, 1}, Case{2, 0, 1}})
    EXPECT_EQ(server::background_threads(c.wanted, c.cores), c.threads)
        << c.wanted << " wanted on " << c.cores << " cores";
}

// The nice value of a thread of a process.
int nice_of(const std::filesystem::path& task) {
  std::ifstream in(task / "stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may hold spaces or a ")" itself, so fields are
  // counted from the last one. Skipping ") " makes fields[0] the third field, hence index 16 for
  // the 19th.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields.size() > 16 ? std::stoi(fields[16]) : 0;  // the 19th field of stat
}

TEST(BoundedPool, TheServerHashesSignInsOnLoweredThreadsOnlyAndStillSignsIn) {
  server::testing::TestServer s;
  ASSERT_TRUE(s.started());
  const std::string cookie =
      server::client::sign_in(s.port(), "ann", server::testing::TestServer::password_of("ann"));
  EXPECT_FALSE(cookie.empty());
  const std::filesystem::path tasks = "/proc/" + std::to_string(s.pid()) + "/task";
  const int main_nice = nice_of(tasks / std::to_string(s.pid()));  // as the test was started
  // With the main thread at 19 already, lowered threads could not be told from the others.
  if (main_nice == 19) GTEST_SKIP() << "the test runs at the lowest priority already";
  std::size_t lowered = 0;
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    const int nice = nice_of(task.path());
    if (nice == 19)
      ++lowered;
    else
      EXPECT_EQ(nice, main_nice) << "thread " << task.path().filename() << " was changed";
  }
  EXPECT_EQ(lowered, server::background_threads(2, std::thread::hardware_concurrency()));
}

}  // namespace

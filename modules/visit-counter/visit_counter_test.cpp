#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "testsupport/background.h"
#include "testsupport/course.h"

namespace {

using namespace testsupport;

// A visit-counter run that hands back to the empty name.
Session counter(const Scratch& scratch, const std::vector<std::string>& more) {
  std::vector<std::string> cells{"next_program=", "pause_mode=0"};
  cells.insert(cells.end(), more.begin(), more.end());
  return Session(scratch, cells);
}

TEST(VisitCounter, CountsAndJudgesAgainstTheThreshold) {
  Scratch scratch;
  Session session = counter(scratch, {"module_arg[1]=1", "module_arg[2]=3", "module_arg[3]=20"});
  const int expected[] = {1, 1, 2};
  for (int visit = 1; visit <= 3; ++visit) {
    session.set({"pause_mode=0"});
    ASSERT_EQ(session.run("visit-counter").status, 0);
    EXPECT_EQ(session.get("visit_count"), std::to_string(visit));
    EXPECT_EQ(session.get("subst[6]"), " " + std::to_string(visit));
    EXPECT_EQ(session.get("status_table[20]"), std::to_string(expected[visit - 1]));
  }
}

TEST(VisitCounter, Variants) {
  struct Case {
    std::vector<std::string> cells;
    const char* visit_count;
    const char* subst6;
    const char* status;  // the entry named by module_arg(3), or status_table[20]
  };
  const Case cases[] = {
      // "C" starts afresh and counts itself; its threshold is 0.
      {{"visit_count=5", "module_arg[1]=1", "module_arg[2]=C", "module_arg[3]=20"}, "1", " 1", "2"},
      // Variant 2 judges without counting.
      {{"visit_count=2", "module_arg[1]=2", "module_arg[2]=3", "module_arg[3]=20"}, "2", " 2", "1"},
      // Index outside 12..30: subst(6) still set, no status entry.
      {{"visit_count=2", "module_arg[1]=2", "module_arg[2]=1", "module_arg[3]=31"}, "2", " 2", "0"},
      {{"visit_count=2", "module_arg[1]=1", "module_arg[2]=1", "module_arg[3]=11"}, "3", " 3", "0"},
      // No such variant: nothing is counted or set.
      {{"visit_count=2", "module_arg[1]=3", "module_arg[2]=1", "module_arg[3]=20"}, "2", "", "0"},
      // A number far outside the variants is no variant either, not an overflow.
      {{"visit_count=2", "module_arg[1]=70000", "module_arg[2]=1", "module_arg[3]=20"},
       "2",
       "",
       "0"},
  };
  for (const auto& c : cases) {
    Scratch scratch;
    Session session = counter(scratch, c.cells);
    const SessionRun run = session.run("visit-counter");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(session.get("visit_count"), c.visit_count);
    EXPECT_EQ(session.get("subst[6]"), c.subst6);
    EXPECT_EQ(session.get("status_table[20]"), c.status);
    EXPECT_EQ(session.get("status_table[11]"), "0");
    EXPECT_EQ(session.get("status_table[31]"), "0");
    EXPECT_EQ(session.get("pause_mode"), "0");
    EXPECT_EQ(session.get("prompt_pos"), "0");
  }
}

TEST(VisitCounter, PausesForTheControllerAndErasesItsPrompt) {
  Scratch scratch;
  Session session = counter(scratch, {"pause_mode=1", "prompt_text=Press SPACE", "prompt_pos=2569",
                                      "screen@25,69=Press SPACE", "module_arg[1]=1",
                                      "module_arg[2]=9", "module_arg[3]=12"});
  // Keys other than Space are read and ignored.
  const SessionRun run = session.run("visit-counter", "xq<Enter><Space>");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(events(run.trace, "key").size(), 4u);
  EXPECT_EQ(screen_row(session.show(), 25), std::string(80, ' '));
  EXPECT_EQ(session.get("status_table[12]"), "1");
  EXPECT_EQ(session.get("pause_mode"), "0");
  EXPECT_EQ(session.get("prompt_pos"), "0");
}

TEST(VisitCounter, AQuitLeavesTheCountAndStillResetsThePause) {
  Scratch scratch;
  Session session = counter(scratch, {"pause_mode=3", "prompt_pos=2501", "visit_count=4",
                                      "module_arg[1]=1", "module_arg[2]=C", "module_arg[3]=20"});
  ASSERT_EQ(session.run("visit-counter", "q").status, 0);
  EXPECT_EQ(session.get("quit_flag"), "-1");
  EXPECT_EQ(session.get("visit_count"), "4");
  EXPECT_EQ(session.get("status_table[20]"), "0");
  EXPECT_EQ(session.get("pause_mode"), "0");
  EXPECT_EQ(session.get("prompt_pos"), "0");
}

TEST(VisitCounter, KeysRunningOutAtThePauseKeepTheSessionWaiting) {
  Scratch scratch;
  Session session = counter(scratch, {"pause_mode=1", "prompt_pos=2501", "module_arg[1]=1"});
  const SessionRun run = session.run("visit-counter", "x");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(session.show()["program"]["state"], "waiting for a key");
  EXPECT_EQ(session.get("visit_count"), "0");
}

TEST(VisitCounter, AChainOfStartsStopsAtTheLimit) {
  Scratch scratch;
  Session session(scratch, {"next_program=visit-counter", "module_arg[1]=1"});
  const SessionRun run = session.run("visit-counter", "", {"--max-starts", "5"});
  EXPECT_EQ(run.status, 5) << run.err;
  EXPECT_EQ(events(run.trace, "start").size(), 5u);
  EXPECT_EQ(session.get("visit_count"), "5");
}

}  // namespace

namespace {

// The program starts a trace file shows so far.
int starts_in(const std::filesystem::path& trace) {
  const std::string text = read_file(trace);
  int n = 0;
  for (auto at = text.find("\"event\":\"start\""); at != std::string::npos;
       at = text.find("\"event\":\"start\"", at + 1))
    ++n;
  return n;
}

// The session's lock is free: every process of the run that held it has gone.
bool lock_free(const Session& session) {
  const int fd = open((session.file().string() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return false;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

TEST(VisitCounter, AKillAtAnyMomentLeavesAWholeSessionWithEveryCountHandedOver) {
  Scratch scratch;
  Session session(scratch, {"next_program=visit-counter", "module_arg[1]=1"});
  const auto trace_file = scratch.path("kill.trace");
  int before = 0;
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Killed as soon as the trace shows so many starts (0: at once, before
    // or while the first one is made).
    const int wanted = round % 8;
    std::filesystem::remove(trace_file);
    {
      Background run({"run", session.file().string(), "visit-counter", "--max-starts", "100000",
                      "--trace", trace_file.string()},
                     scratch.path("err"));
      ASSERT_TRUE(wait_until([&] { return starts_in(trace_file) >= wanted; }))
          << scratch.read("err");
      run.signal_group(SIGKILL);
      ASSERT_TRUE(run.wait());
    }
    ASSERT_TRUE(wait_until([&] { return lock_free(session); }));
    const int starts = starts_in(trace_file);
    const CourseRun shown = course({"session", "get", session.file().string(), "visit_count"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const int after = std::stoi(shown.out);
    // Every start in the trace came after the save of the count it handed
    // over (the first is the run's own, with the count as it was); at most
    // one count more was saved whose start the kill cut off.
    EXPECT_GE(after, before + std::max(starts - 1, 0)) << starts << " starts";
    EXPECT_LE(after, before + starts) << starts << " starts";
    before = after;
  }
  EXPECT_GT(before, 0);
}

}  // namespace

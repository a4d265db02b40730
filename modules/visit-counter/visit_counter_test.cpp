#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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

// Starts `course run` on a chain that hands over to itself, kills the whole
// run after `delay`, and returns when it is gone.
void kill_a_chain_after(const Session& session, std::chrono::microseconds delay) {
  const std::string course_path = (bin_dir() / "course").string();
  const std::string file = session.file().string();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execl(course_path.c_str(), "course", "run", file.c_str(), "visit-counter", "--max-starts",
          "100000", static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  std::this_thread::sleep_for(delay);
  kill(-pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

TEST(VisitCounter, AKillAtAnyMomentLeavesAWholeSession) {
  Scratch scratch;
  Session session(scratch, {"next_program=visit-counter", "module_arg[1]=1"});
  double last_count = 0;
  for (int round = 0; round < 25; ++round) {
    kill_a_chain_after(session, std::chrono::microseconds(500 + 1700 * round));
    const CourseRun shown = course({"session", "get", session.file().string(), "visit_count"});
    ASSERT_EQ(shown.status, 0) << "round " << round << ": " << shown.err;
    // Every count handed over survives: the count never goes back.
    const double count = std::stod(shown.out);
    EXPECT_GE(count, last_count);
    last_count = count;
  }
  EXPECT_GT(last_count, 0);
}

}  // namespace

// One owner per session: a run, a play and the tools that change a session
// take it in turn, the chain of programs ends with its runner, and a program
// whose front end has gone never writes over a later run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/background.h"
#include "testsupport/course.h"

namespace {

using namespace testsupport;

// A program of the scratch folder that holds the chain open: it notes its
// process id in "held", then waits until something is written to "gate".
void write_hold_program(const Scratch& scratch) {
  ASSERT_EQ(mkfifo(scratch.path("gate").c_str(), 0600), 0);
  const auto program = scratch.write(
      "hold", "#!/bin/sh\necho $$ > \"" + scratch.path("held").string() + ".new\"\nmv \"" +
                  scratch.path("held").string() + ".new\" \"" + scratch.path("held").string() +
                  "\"\nexec cat \"" + scratch.path("gate").string() + "\" >/dev/null\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

void open_gate(const Scratch& scratch) {
  const int fd = open(scratch.path("gate").c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) close(fd);
}

pid_t held_pid(const Scratch& scratch) {
  const std::string text = scratch.read("held");
  return text.empty() ? -1 : static_cast<pid_t>(std::stol(text));
}

// The session's lock is free: every process of the run that held it has gone.
bool lock_free(const Session& session) {
  const int fd = open((session.file().string() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return false;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

TEST(SessionOwnership, TwoRunsOfOneSessionNeverBothWriteIt) {
  Scratch scratch;
  const Session session(scratch, {"next_program=visit-counter", "module_arg[1]=1"});
  const std::vector<std::string> args{"run", session.file().string(), "visit-counter",
                                      "--max-starts", "100"};
  Background first(args, scratch.path("err1"));
  Background second(args, scratch.path("err2"));
  const std::optional<int> one = first.wait();
  const std::optional<int> two = second.wait();
  ASSERT_TRUE(one && two);
  // Each run either made all its starts or was refused at once: no count is lost.
  int finished = 0;
  for (const auto& [status, err] :
       {std::pair{*one, scratch.read("err1")}, std::pair{*two, scratch.read("err2")}}) {
    if (status == 5) {
      ++finished;
    } else {
      EXPECT_EQ(status, 1) << err;
      EXPECT_NE(err.find("session in use by PID"), std::string::npos) << err;
    }
  }
  EXPECT_GE(finished, 1);
  EXPECT_EQ(session.get("visit_count"), std::to_string(100 * finished));
}

TEST(SessionOwnership, WhileARunHoldsTheSessionEveryOtherWriterIsRefusedAtOnce) {
  Scratch scratch;
  write_hold_program(scratch);
  const Session session(scratch, {"programs=" + scratch.dir().string()});
  const std::string file = session.file().string();
  Background run({"run", file, "hold", "--programs", scratch.dir().string()}, scratch.path("err"));
  ASSERT_TRUE(wait_until([&] { return held_pid(scratch) > 0; })) << scratch.read("err");
  const std::string in_use = file + ": session in use by PID " + std::to_string(run.pid());
  const std::vector<std::vector<std::string>> writers{
      {"run", file, "hold"},
      {"play", file, "hold", "--display", "window"},
      {"session", "set", file, "visit_count=5"},
      {"session", "new", file, "--force"},
  };
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer[0] + " " + writer[1]);
    const CourseRun refused = course(writer, std::chrono::seconds(10));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(in_use), std::string::npos) << refused.err;
  }
  // Readers need no turn.
  EXPECT_EQ(session.get("visit_count"), "0");
  open_gate(scratch);
  EXPECT_EQ(run.wait(), 0) << scratch.read("err");
  session.set({"visit_count=5"});
  EXPECT_EQ(session.get("visit_count"), "5");
}

TEST(SessionOwnership, TheChainEndsWithItsRunner) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    Scratch scratch;
    write_hold_program(scratch);
    const Session session(scratch, {"programs=" + scratch.dir().string()});
    Background run({"run", session.file().string(), "hold", "--programs", scratch.dir().string()},
                   scratch.path("err"));
    ASSERT_TRUE(wait_until([&] { return held_pid(scratch) > 0; })) << scratch.read("err");
    const pid_t program = held_pid(scratch);
    run.signal(signal);  // to the runner alone, as `timeout` or a job killer sends it
    EXPECT_EQ(run.wait(), 128 + signal);
    EXPECT_TRUE(wait_until([&] { return process_gone(program); }, std::chrono::seconds(5)));
    if (signal != SIGKILL) {
      EXPECT_NE(scratch.read("err").find(std::string("stopped by SIG") + sigabbrev_np(signal)),
                std::string::npos)
          << scratch.read("err");
    }
    open_gate(scratch);  // in case the program still runs
  }
}

TEST(SessionOwnership, AKilledPlayNeverSavesOverALaterRun) {
  if (!std::filesystem::exists(bin_dir() / "visit-counter")) GTEST_SKIP();
  Scratch scratch;
  std::filesystem::create_directory(scratch.path("runtime"));
  setenv("XDG_RUNTIME_DIR", scratch.path("runtime").c_str(), 1);
  // The counter waits for a key at its pause.
  const Session session(scratch,
                        {"pause_mode=1", "prompt_pos=2579", "module_arg[1]=1", "next_program="});
  Background play({"play", session.file().string(), "visit-counter", "--display", "window"},
                  scratch.path("err"), {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
  pid_t program = -1;
  ASSERT_TRUE(wait_until([&] {
    for (const pid_t child : children_of(play.pid()))
      if (process_name(child) == "visit-counter") program = child;
    return program > 0;
  })) << scratch.read("err");

  // A run while the play goes on is refused.
  SessionRun run = session.run("visit-counter", "<Space>");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("session in use by PID " + std::to_string(play.pid())), std::string::npos)
      << run.err;

  play.signal(SIGKILL);
  EXPECT_EQ(play.wait(), 128 + SIGKILL);
  ASSERT_TRUE(wait_until([&] { return lock_free(session); }));
  run = session.run("visit-counter", "<Space>");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(session.get("visit_count"), "1");
  // The play's program is gone and wrote nothing over the run.
  EXPECT_TRUE(wait_until([&] { return process_gone(program); }, std::chrono::seconds(10)));
  EXPECT_EQ(session.get("visit_count"), "1");
  EXPECT_EQ(session.show()["program"]["state"], "handed over");
  // Nor is its live area left behind: the run removed it.
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path("runtime")));
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace

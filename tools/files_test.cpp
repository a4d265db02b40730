// The files a session names: only regular files are read or written, the
// session's own files are its owner's alone, and what goes wrong is said
// once, in a line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/course.h"

namespace {

using namespace testsupport;

// Counts overlapping matches too, since the search resumes one character after each find: "aa" is
// in "aaa" twice, at 0 and 1.
int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A path that cannot be examined gives 0, which is none of the modes the tests expect, so a
// missing file fails the comparison.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Each case pairs a command with its exit status and a part of its message. A path refused in an
// assignment or as a --printer destination is a usage error, 2; one refused as the session,
// --lesson or --trace gives 1.
TEST(SessionPaths, AFolderAFifoOrADeviceIsRefusedNeverReplacedAndNeverWaitedOn) {
  Scratch scratch;
  const Session session(scratch);
  const std::string file = session.file().string();
  const std::string fifo = scratch.path("fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = scratch.dir().string();
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"session", "show", fifo}, 1, fifo + " is a FIFO, not a session file"},
      {{"session", "set", "/dev/null", "visit_count=1"},
       1,
       "/dev/null is a device, not a session file"},
      {{"session", "new", folder, "--force"},
       1,
       folder + " is a folder, not a session file; it is left as it is"},
      {{"session", "new", fifo, "--force"}, 1, fifo + " is a FIFO, not a session file"},
      {{"session", "new", scratch.path("s2").string(), "--lesson", fifo},
       1,
       "is a FIFO, not a file"},
      {{"session", "set", file, "lesson=" + folder}, 2, folder + " is a folder, not a file"},
      {{"session", "set", file, "printer=file:/dev/null"}, 2, "/dev/null is a device, not a file"},
      {{"run", file, "visit-counter", "--printer", "file:" + fifo}, 2, "is a FIFO, not a file"},
      {{"run", file, "visit-counter", "--trace", fifo},
       1,
       "--trace: " + fifo + " is a FIFO, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    // The ten seconds matter for the FIFO cases: opening one with no process at its other end
    // blocks, and the test would hang instead of failing.
    const CourseRun run = course(c.args, std::chrono::seconds(10));
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  // The refused printer settings were not saved: the session still has its default, its own path
  // with .prn added.
  EXPECT_EQ(session.get("printer"), "file:" + file + ".prn");
}

// A save that renamed a new file over the link would leave a plain file there and the real session
// unchanged. So the test checks both: the link is still one, and the count read from the real file
// has gone up.
TEST(SessionPaths, ASessionThatIsALinkIsWrittenWhereItLeads) {
  Scratch scratch;
  const Session session(scratch, {"module_arg[1]=1", "next_program="});
  const auto link = scratch.path("link");
  std::filesystem::create_symlink(session.file(), link);
  const CourseRun run = course({"run", link.string(), "visit-counter"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(session.get("visit_count"), "1");
}

TEST(SessionPaths, SessionsAndTracesAreTheirOwnersAlone) {
  Scratch scratch;
  const Session session(scratch, {"module_arg[1]=1", "next_program="});
  const SessionRun run = session.run("visit-counter");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(mode_of(session.file()), 0600u);
  EXPECT_EQ(mode_of(session.file().string() + ".trace"), 0600u);
  EXPECT_EQ(mode_of(session.file().string() + ".lock"), 0600u);
}

TEST(SessionPaths, ARunRemovesTheLiveAreasOfPlaysThatAreGone) {
  Scratch scratch;
  std::filesystem::create_directory(scratch.path("runtime"));
  setenv("XDG_RUNTIME_DIR", scratch.path("runtime").c_str(), 1);
  const Session session(scratch, {"module_arg[1]=1", "next_program="});
  // Left by plays killed before they could remove them; one of a play that
  // still runs (this process) stays.
  const auto gone_runtime = scratch.write("runtime/course-session.live-999999999", "x");
  // The number after live- is a process id. Linux gives out none above 4194304, so 999999999
  // cannot belong to a running process.
  const auto gone_beside = scratch.write(".session.live-999999999", "x");
  const auto running =
      scratch.write("runtime/course-session.live-" + std::to_string(getpid()), "x");
  const SessionRun run = session.run("visit-counter");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(gone_runtime));
  EXPECT_FALSE(std::filesystem::exists(gone_beside));
  EXPECT_TRUE(std::filesystem::exists(running));
  unsetenv("XDG_RUNTIME_DIR");
}

// A file-size limit stands for a full disk: every write of a session fails.
class FullDisk {
 public:
  FullDisk() {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing the writer
    getrlimit(RLIMIT_FSIZE, &before_);
    rlimit small = before_;
    // Only the soft limit drops, to 4096 bytes. An unprivileged process that lowered the hard
    // limit could not raise it again in the destructor.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, SIG_DFL);
  }

 private:
  rlimit before_{};
};

TEST(Messages, ASaveThatFailsIsReportedOnceInTheSystemsWords) {
  Scratch scratch;
  // The chain goes on to a second program, so the failed save is that of a
  // hand-over, in the middle of a chain.
  const auto next = scratch.write("next", "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(next, std::filesystem::perms::owner_all);
  // The shim limits itself and then becomes visit-counter through exec, so the limit falls on the
  // program that makes the hand-over and not on the course process that started it.
  const auto shim = scratch.write(
      "shim", "#!/bin/sh\nulimit -f 4\nexec \"" + (bin_dir() / "visit-counter").string() + "\"\n");
  std::filesystem::permissions(shim, std::filesystem::perms::owner_all);
  const Session session(
      scratch, {"programs=" + scratch.dir().string(), "module_arg[1]=1", "next_program=next"});
  // An ignored signal stays ignored across fork and exec, so the setting made here can reach the
  // program behind the shim.
  signal(SIGXFSZ, SIG_IGN);
  const CourseRun run =
      course({"run", session.file().string(), "shim", "--programs", scratch.dir().string()});
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(occurrences(run.err, "cannot save the session"), 1) << run.err;
  EXPECT_EQ(run.err.find("internal error"), std::string::npos) << run.err;
  EXPECT_EQ(session.get("visit_count"), "0");  // the last whole session

  // Declared outside the block so that the result outlives FullDisk, whose destructor lifts the
  // limit before the checks run.
  CourseRun set;
  {
    const FullDisk full;
    set = course({"session", "set", session.file().string(), "visit_count=3"});
  }
  EXPECT_EQ(set.status, 1);
  EXPECT_EQ(occurrences(set.err, session.file().string()), 1) << set.err;
  EXPECT_EQ(occurrences(set.err, "cannot save"), 1) << set.err;
}

TEST(Messages, ABadKeyIsNamedWithoutTheWholeScript) {
  Scratch scratch;
  const Session session(scratch);
  // The bad key's "<" follows 65000 good characters and positions count from 1, hence 65001 below.
  // The whole script is 130002 characters, so a message that quoted it could not stay under 200.
  const std::string huge = std::string(65000, 'a') + "<" + std::string(65000, 'x') + ">";
  CourseRun run = course({"run", session.file().string(), "visit-counter", "--keys", huge});
  EXPECT_EQ(run.status, 2);
  EXPECT_LT(run.err.size(), 200u) << run.err.substr(0, 300);
  EXPECT_NE(run.err.find("unknown key <xxxxxxxxxxxxxxxxxxxx...> at character 65001"),
            std::string::npos)
      << run.err.substr(0, 300);
  EXPECT_EQ(session.show()["keyboard"]["script_left"], "");
}

}  // namespace

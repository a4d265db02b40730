// Saves that fail (a full disk, a failing disk, no descriptors left, a
// rename across file systems) are reported as failed saves, leave no
// temporary, and keep the session as it was; a spoilt last save is refused
// with the way back, which `course session recover` takes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "testsupport/course.h"

namespace {

using testsupport::course;
using testsupport::CourseRun;
using testsupport::read_file;
using testsupport::Scratch;

// `course ARGS...` with the file system calls failing as `faults` says.
CourseRun with_faults(const std::string& faults, const std::vector<std::string>& args) {
  // The variable is set around this one call only, so the runs that prepare a session and those
  // that look at it afterwards meet no faults. An empty `faults` still sets it, to an empty text.
  setenv("COURSE_IO_FAULTS", faults.c_str(), 1);
  CourseRun done = course(args);
  unsetenv("COURSE_IO_FAULTS");
  return done;
}

// Looks at the folder itself, not at folders inside it, and counts any name with ".tmp-" somewhere
// in it, whichever session the file belongs to.
std::size_t temporaries(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().find(".tmp-") != std::string::npos) ++count;
  return count;
}

// Each case makes one call fail and checks three things: exit status 1, a message that names the
// failing step and its cause, and what is on the disk afterwards. The number after "@" picks the
// call: for a new session the first `open` is reported as the create and the second as opening the
// folder, and `fsync` likewise goes from the file to the folder.
TEST(SaveFaults, EveryFailingStepIsAFailedSaveAndTheSessionStaysAsItWas) {
  const struct {
    const char* faults;
    bool making;  // the file is made anew (a new session), else written in place
    const char* reason;
  } cases[] = {
      {"open:EMFILE@1", true, "(create: Too many open files)"},
      {"write:ENOSPC@1", true, "(write: No space left on device)"},
      {"write:EIO@1", true, "(write: Input/output error)"},
      {"fsync:EIO@1", true, "(flush: Input/output error)"},
      {"rename:EXDEV@1", true, "(rename: Invalid cross-device link)"},
      {"open:EMFILE@2", true, "(open the folder to flush it: Too many open files)"},
      {"fsync:EIO@2", true, "(flush the folder: Input/output error)"},
      {"write:ENOSPC@1", false, "(write: No space left on device)"},
      {"write:EIO@2", false, "(write: Input/output error)"},
      {"fsync:EIO@1", false, "(flush: Input/output error)"},
  };
  for (const auto& c : cases) {
    // "write:ENOSPC@1" and "fsync:EIO@1" stand in the table twice, so the trace adds which of the
    // two ways of saving was being tried.
    SCOPED_TRACE(std::string(c.faults) + (c.making ? " making" : " in place"));
    // A fresh folder for each case: `session new` refuses a file that exists, and a temporary left
    // by one case would be counted in the next.
    Scratch scratch;
    const std::string file = scratch.path("s").string();
    if (c.making) {
      const CourseRun made = with_faults(c.faults, {"session", "new", file});
      EXPECT_EQ(made.status, 1);
      EXPECT_NE(made.err.find(file + ": cannot save the session " + c.reason), std::string::npos)
          << made.err;
      // A file that is there after a failed flush of the folder is whole.
      if (std::filesystem::exists(file)) {
        // A new session answers -1 for this cell, so the answer proves that the file can be
        // loaded. The test accepts an absent file as well.
        EXPECT_EQ(course({"session", "get", file, "true_cell"}).out, "-1\n");
      }
    } else {
      // The session is prepared without faults, and with ASSERT, since the rest of the case means
      // nothing if there is no good save to keep.
      ASSERT_EQ(course({"session", "new", file}).status, 0);
      ASSERT_EQ(course({"session", "set", file, "visit_count=1"}).status, 0);
      // The failing save tries to store 2 over the stored 1, so the value read back below tells
      // the old state from the new one.
      const CourseRun set = with_faults(c.faults, {"session", "set", file, "visit_count=2"});
      EXPECT_EQ(set.status, 1);
      EXPECT_NE(set.err.find(file + ": cannot save the session " + c.reason), std::string::npos)
          << set.err;
      const CourseRun got = course({"session", "get", file, "visit_count"});
      EXPECT_EQ(got.status, 0) << got.err;
      EXPECT_EQ(got.out, "1\n");
    }
    // Checked for both ways of saving, after the last command of the case has run.
    EXPECT_EQ(temporaries(scratch.path("")), 0u);
  }
}

// Three saves make generations 1 to 3, with `visit_count` 1 in the second and 2 in the third. The
// test damages the third, expects a run to refuse it and recover to return to the second, then
// damages both places and expects recover to refuse too.
TEST(SaveFaults, ASpoiltLastSaveStopsTheRunAndRecoverGoesBackToTheOneBefore) {
  Scratch scratch;
  const std::string file = scratch.path("s").string();
  ASSERT_EQ(course({"session", "new", file}).status, 0);
  ASSERT_EQ(course({"session", "set", file, "visit_count=1"}).status, 0);
  // Both assignments go into one command and so into one save; two commands would make the last
  // generation 4, and the checks for 3 below would fail.
  ASSERT_EQ(course({"session", "set", file, "visit_count=2", "next_program="}).status, 0);
  EXPECT_NE(course({"session", "recover", file}).out.find("the last save is whole"),
            std::string::npos);
  // The last save's block image spoilt, as a write that never reached the disk leaves it.
  std::string bytes = read_file(file);
  // The test reads the file's layout directly: an 8-byte capacity at offset 16, then two save
  // slots, at 64 and at 64 + capacity. memcpy is used because the bytes in a string need not be
  // aligned for a 64-bit number.
  std::uint64_t capacity = 0;
  std::memcpy(&capacity, bytes.data() + 16, 8);
  // The generation of a slot is the 8-byte number 8 bytes into it; this is the one of the first
  // slot.
  std::uint64_t first = 0;
  std::memcpy(&first, bytes.data() + 64 + 8, 8);
  // If the first slot holds generation 3 the last save starts at 64, otherwise at 64 + capacity.
  const std::size_t last = 64 + (first == 3 ? 0 : capacity);
  // Flips a single bit, 300 bytes beyond the first 32 bytes of the slot. The length and the
  // generation stay as they were, so only the checksum can tell.
  bytes[last + 32 + 300] ^= 0x40;
  // The unnamed stream is closed at the end of this statement, so the bytes are in the file before
  // the next command reads it.
  std::ofstream(file) << bytes;

  const CourseRun run = course({"run", file, "visit-counter"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the last save of the session (generation 3) is damaged"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("\"course session recover " + file + "\" puts it back"), std::string::npos)
      << run.err;
  // The refused run must not have written to the session, or it could have destroyed the save that
  // recover needs.
  EXPECT_EQ(read_file(file), bytes);

  const CourseRun recovered = course({"session", "recover", file});
  EXPECT_EQ(recovered.status, 0) << recovered.err;
  EXPECT_NE(recovered.out.find("generation 3, the checksum does not match"), std::string::npos)
      << recovered.out;
  EXPECT_NE(recovered.out.find("back at generation 2"), std::string::npos) << recovered.out;
  // 1 is the value of generation 2; the 2 stored by the damaged save is gone.
  EXPECT_EQ(course({"session", "get", file, "visit_count"}).out, "1\n");

  // Nothing whole to go back to: the file is left as it is.
  std::string spoilt = read_file(file);
  // The file is read again because recover has changed it. The same bit is flipped in both slots;
  // had recover left the damaged slot as it was, this second flip would mend it and the recover
  // below would succeed.
  spoilt[64 + 32 + 300] ^= 0x40;
  spoilt[64 + capacity + 32 + 300] ^= 0x40;
  std::ofstream(file) << spoilt;
  const CourseRun none = course({"session", "recover", file});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("nothing is changed"), std::string::npos) << none.err;
  EXPECT_EQ(read_file(file), spoilt);
}

}  // namespace

namespace {

// The cases share one session file, so each runs on what the one before left. Status 1 is expected
// for a failed call and 2 for a wrong command line.
TEST(SaveFaults, MessagesNameTheRealCauseAndTheProgram) {
  Scratch scratch;
  const std::string file = scratch.path("s").string();
  ASSERT_EQ(course({"session", "new", file}).status, 0);
  ASSERT_EQ(course({"session", "set", file, "next_program="}).status, 0);
  const std::string keys = scratch.write("keys", "a").string();
  const struct {
    // A fault that begins with "visit-counter/" is expected in a message that begins with the
    // program's name; the one without it is reported by `course run` itself. The last two cases
    // have no fault and differ only in the order of the two key options.
    const char* faults;
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      // The program opens the session again before its save.
      {"visit-counter/open:EMFILE@3",
       {"run", file, "visit-counter"},
       1,
       "visit-counter: " + file + ": cannot open the session file: Too many open files"},
      {"visit-counter/open:EMFILE@4",
       {"run", file, "visit-counter"},
       1,
       "visit-counter: " + file + ": cannot save the session (open: Too many open files)"},
      {"visit-counter/fsync:EIO@1",
       {"run", file, "visit-counter"},
       1,
       "visit-counter: " + file + ": cannot save the session (flush: Input/output error)"},
      {"open:EMFILE@1",
       {"run", file, "visit-counter", "--keys-file", keys},
       1,
       "course run: --keys-file: " + keys + ": cannot open it: Too many open files\n"},
      {"",
       {"run", file, "visit-counter", "--keys", "a", "--keys-file", keys},
       2,
       "give the keys once: --keys or --keys-file"},
      {"",
       {"run", file, "visit-counter", "--keys-file", keys, "--keys", "a"},
       2,
       "give the keys once: --keys or --keys-file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    const CourseRun done = with_faults(c.faults, c.args);
    EXPECT_EQ(done.status, c.status) << done.err;
    EXPECT_NE(done.err.find(c.message), std::string::npos) << done.err;
    // A failed call must not be mistaken for a session that someone else changed in the meantime.
    EXPECT_EQ(done.err.find("changed by another run"), std::string::npos) << done.err;
  }
}

TEST(SaveFaults, ALockFileThatIsALinkIsRefusedAndItsTargetLeftAlone) {
  Scratch scratch;
  const std::string file = scratch.path("s").string();
  ASSERT_EQ(course({"session", "new", file}).status, 0);
  const auto victim = scratch.write("victim", "precious");
  // The lock file has to go first: create_symlink throws if the name is taken, while remove
  // accepts a file that is not there.
  std::filesystem::remove(file + ".lock");
  std::filesystem::create_symlink(victim, file + ".lock");
  // A command that edits the session and one that plays a program are both tried, as both must
  // take the lock.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"session", "set", file, "visit_count=1"},
        std::vector<std::string>{"run", file, "visit-counter"}}) {
    const CourseRun done = course(args);
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.err.find("cannot take the session"), std::string::npos) << done.err;
  }
  EXPECT_EQ(read_file(victim), "precious");
  // 0 means that neither the assignment nor the program's count reached the session.
  EXPECT_EQ(course({"session", "get", file, "visit_count"}).out, "0\n");
}

}  // namespace

namespace {

TEST(SaveFaults, TheNextRunRemovesTheTemporariesOfACutSave) {
  Scratch scratch;
  const std::string file = scratch.path("s").string();
  ASSERT_EQ(course({"session", "new", file}).status, 0);
  ASSERT_EQ(course({"session", "set", file, "next_program="}).status, 0);
  // Left by a save that was killed; the process id in the name is one that
  // lives (process ids come back), and one of an earlier build.
  for (const std::string name : {".tmp-1.0123456789abcdef", ".tmp-1"})
    scratch.write("s" + name, std::string(1000, 'x'));
  // The name has the same ending but belongs to a session called "other", so a clean-up that
  // matched only on ".tmp-" would wrongly take it.
  scratch.write("other.tmp-1.0123456789abcdef", "another session's");
  ASSERT_EQ(course({"run", file, "visit-counter"}).status, 0);
  // Three temporaries were there before the run, two of "s" and one of "other"; only the last may
  // remain.
  EXPECT_EQ(temporaries(scratch.path("")), 1u);
  EXPECT_TRUE(std::filesystem::exists(scratch.path("other.tmp-1.0123456789abcdef")));
}

}  // namespace

namespace {

TEST(SaveFaults, RecoverTellsTheStepOfTheCourseItGoesBackTo) {
  Scratch scratch;
  const std::filesystem::path demo = testsupport::bin_dir().parent_path() / "courses" / "demo";
  const std::string file = scratch.path("learner.session").string();
  // The learner types a name and stops at the next page; then one page on.
  ASSERT_EQ(course({"run", demo.string(), "--session", file, "--keys", "Alex<Enter>"}).status, 3);
  const CourseRun on = course({"run", demo.string(), "--session", file, "--keys", "<Enter>"});
  ASSERT_EQ(on.status, 3) << on.err;
  std::string bytes = read_file(file);
  std::uint64_t capacity = 0;
  std::memcpy(&capacity, bytes.data() + 16, 8);
  // The number of saves made by the two runs is not fixed here, so the slot with the greater
  // generation is taken as the last save. With 7 and 6, for example, the damage goes into the slot
  // at 64.
  std::array<std::uint64_t, 2> generation{};
  for (std::size_t slot = 0; slot < 2; ++slot)
    std::memcpy(&generation[slot], bytes.data() + 64 + slot * capacity + 8, 8);
  const std::size_t last = 64 + (generation[0] > generation[1] ? 0 : capacity);
  bytes[last + 32 + 300] ^= 0x40;
  std::ofstream(file) << bytes;
  const CourseRun taken = course({"run", demo.string(), "--session", file, "--keys", " "});
  EXPECT_EQ(taken.status, 1);
  EXPECT_NE(taken.err.find("course session recover " + file), std::string::npos) << taken.err;
  const CourseRun recovered = course({"session", "recover", file});
  EXPECT_EQ(recovered.status, 0) << recovered.err;
  // The " of " after the number keeps "step 1" from matching a step such as 10.
  EXPECT_NE(recovered.out.find(", at step 1 of "), std::string::npos) << recovered.out;
  // The recovered session must be playable again, not merely readable.
  EXPECT_EQ(course({"run", demo.string(), "--session", file, "--keys", " "}).status, 3);
}

}  // namespace

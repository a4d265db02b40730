// `course run`: exit statuses, the trace, and what the session keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/session.h"
#include "testsupport/course.h"

namespace {

using namespace testsupport;

// Looks only for a file of that name in the programs' folder; it does not start it.
bool built(const std::string& program) {
  return std::filesystem::exists(bin_dir() / program);
}

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body, before
// the work that needs the program. The name must be a string literal, because it is joined to the
// message by literal concatenation.
#define REQUIRE_PROGRAM(name) \
  if (!built(name)) GTEST_SKIP() << name " is not built yet"

TEST(Run, AMissingProgramIsAFault) {
  Scratch scratch;
  const Session session(scratch);
  // Two of the names are paths, one of them to a shell that normally exists. They must end in the
  // same fault as a plain name that is not there.
  for (const std::string program : {"no-such-program", "../bin/course", "/bin/sh"}) {
    SCOPED_TRACE(program);
    const SessionRun run = session.run(program);
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find(program + ": "), std::string::npos) << run.err;
    // The fault must also be kept in the session, not only told on stderr.
    const nlohmann::json shown = session.show();
    EXPECT_EQ(shown["program"]["state"], "fault");
    EXPECT_TRUE(shown["program"]["fault"].is_string());
  }
}

TEST(Run, AProgramKilledByASignalIsReportedAsACrash) {
  Scratch scratch;
  // The session already names the scratch folder, so the --programs option given below leaves that
  // setting as it is.
  const Session session(scratch, {"programs=" + scratch.dir().string()});
  // $$ is the shell's own process id, so the program dies by SIGSEGV, which is signal 11 on Linux.
  const auto program = scratch.write("boom", "#!/bin/sh\nkill -SEGV $$\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  session.set({"visit_count=4", "subst[6]=his"});
  nlohmann::json before = session.show();
  const SessionRun run = session.run("boom", "", {"--programs", scratch.dir().string()});
  // A crash gives the plain failure status 1. The form 128 + signal is kept for a stop signal that
  // the run itself passed on.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("boom: crashed (signal 11)"), std::string::npos) << run.err;
  // The session is as it was handed to the program that crashed.
  nlohmann::json after = session.show();
  EXPECT_EQ(after["program"]["state"], "handed over");
  // The program's state is expected to move with the run, so it is taken out of both sides;
  // everything else, including the two values set above, must match.
  for (auto* shown : {&before, &after}) (*shown).erase("program");
  EXPECT_EQ(after, before);
}

TEST(Run, SetsTheKeysAndThePrinterAndStartsTheTraceAfresh) {
  Scratch scratch;
  const Session session(scratch);
  // This line is no trace event. If the run appended to the file instead of emptying it, the fault
  // could not be the first event read back below.
  scratch.write("session.trace", "old junk\n");
  const SessionRun run = session.run("no-such-program", "ab<Enter>", {"--printer", "fail:25@3"});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(session.get("printer"), "fail:25@3");
  // The program never started, so no key was read and the whole script is still there, although
  // the run ended in a fault.
  EXPECT_EQ(session.show()["keyboard"]["script_left"], "ab<Enter>");
  ASSERT_FALSE(run.trace.empty());
  EXPECT_EQ(run.trace.front()["event"], "fault") << run.trace.front();
}

// The run's changes (keys, printer, program folder) and the first start
// make one save: a fault at the start, or a stop before the first program.
TEST(Run, SavesTheSessionOnceBeforeTheFirstProgram) {
  Scratch scratch;
  const Session session(scratch);
  struct Case {
    std::string program;
    std::vector<std::string> options;
    int status;
  };
  // The first case ends in a fault (4), the second at a start limit of 0 (5), so in neither does a
  // program get to save the session itself.
  for (const Case& c : {Case{"no-such-program", {"--printer", "fail:25"}, 4},
                        Case{"visit-counter", {"--printer", "fail:25", "--max-starts", "0"}, 5}}) {
    SCOPED_TRACE(c.program);
    const auto before = platform::session_generation(session.file());
    ASSERT_TRUE(before);
    const SessionRun run = session.run(c.program, "ab", c.options);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Exactly one more than before: separate saves for the keys, the printer and the program
    // folder would raise the generation further.
    EXPECT_EQ(platform::session_generation(session.file()), *before + 1);
    EXPECT_EQ(session.get("printer"), "fail:25");
    EXPECT_EQ(session.show()["keyboard"]["script_left"], "ab");
  }
}

TEST(Run, ScenarioSetupHandsOverToTheEmptyName) {
  REQUIRE_PROGRAM("scenario-setup");
  Scratch scratch;
  const Session session(scratch, {"scenario_9=F", "scenario_8=Ann"});
  const SessionRun run = session.run("scenario-setup");
  EXPECT_EQ(run.status, 0) << run.err;
  // The values follow from the session's start: scenario_9=F leads to "her" and the name in
  // scenario_8 arrives in subst[2].
  EXPECT_EQ(session.get("subst[6]"), "her");
  EXPECT_EQ(session.get("subst[2]"), "Ann");
  const nlohmann::json shown = session.show();
  // No next program was set, so the chain ends after this one with status 0 and the session still
  // counts as handed over.
  EXPECT_EQ(shown["program"]["last"], "scenario-setup");
  EXPECT_EQ(shown["program"]["state"], "handed over");
  ASSERT_FALSE(run.trace.empty());
  EXPECT_EQ(run.trace.front(), (nlohmann::json{{"event", "start"}, {"program", "scenario-setup"}}));
}

TEST(Run, StopsAtTheNamedProgramAndAtTheStartLimit) {
  REQUIRE_PROGRAM("visit-counter");
  Scratch scratch;
  const Session session(scratch, {"module_arg[1]=1", "module_arg[2]=3", "module_arg[3]=20",
                                  "next_program=visit-counter"});
  // The counter starts itself again and again: three starts, then the limit.
  SessionRun run = session.run("visit-counter", "", {"--max-starts", "3"});
  EXPECT_EQ(run.status, 5) << run.err;
  EXPECT_EQ(session.get("visit_count"), "3");
  EXPECT_EQ(session.get("status_table[20]"), "2");
  EXPECT_EQ(events(run.trace, "start").size(), 3u);

  // The same session goes on, so the count rises from 3 to 4 in one more visit. The hand-over to
  // course-controller then ends the run with status 0 instead of starting it.
  session.set({"next_program=course-controller"});
  run = session.run("visit-counter", "", {"--stop-at", "course-controller"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(session.get("visit_count"), "4");
  EXPECT_EQ(session.show()["program"]["state"], "handed over");
}

TEST(Run, KeysRunningOutKeepTheSessionWaiting) {
  REQUIRE_PROGRAM("visit-counter");
  Scratch scratch;
  const Session session(scratch, {"pause_mode=1", "prompt_pos=2579", "module_arg[1]=1"});
  // The counter is waiting at its pause and "x" does not release it. The script is then used up,
  // so the run ends with status 3 before the visit is counted.
  SessionRun run = session.run("visit-counter", "x");
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(session.show()["program"]["state"], "waiting for a key");
  EXPECT_EQ(session.get("visit_count"), "0");

  run = session.run("visit-counter", "<Space>");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(session.get("visit_count"), "1");
  // Each run starts the trace empty, so the "x" of the run before is not in it and only the space
  // is counted.
  EXPECT_EQ(events(run.trace, "key").size(), 1u);

  // Keys typed ahead that no wait read stay in the buffer; the rest of the
  // script stays in the session.
  session.set({"pause_mode=1", "prompt_pos=2579"});
  // Three keys go into the buffer ahead: the space, "a" and F1. The pause takes the space, which
  // leaves a<F1> buffered, and b<Enter> is never taken from the script.
  run = session.run("visit-counter", "<ahead> a<F1></ahead>b<Enter>");
  EXPECT_EQ(run.status, 0) << run.err;
  const nlohmann::json keyboard = session.show()["keyboard"];
  EXPECT_EQ(keyboard["buffered"], "a<F1>");
  EXPECT_EQ(keyboard["script_left"], "b<Enter>");
}

// A key script larger than a session keeps is refused before the run, in a
// short message; what the session held stays.
TEST(Run, AKeyScriptBeyondWhatASessionKeepsIsRefused) {
  REQUIRE_PROGRAM("visit-counter");
  Scratch scratch;
  const Session session(scratch, {"pause_mode=1", "prompt_pos=2579", "module_arg[1]=1"});
  // One byte over the limit, the smallest size that must be refused.
  const auto keys = scratch.write("keys", std::string(platform::max_key_script_bytes + 1, 'a'));
  const CourseRun run =
      course({"run", session.file().string(), "visit-counter", "--keys-file", keys.string()});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("--keys-file"), std::string::npos) << run.err;
  EXPECT_LT(run.err.size(), 400u) << run.err;
  // An empty script and a count of 0 show that the refusal came before the session was changed or
  // the counter ran.
  EXPECT_EQ(session.show()["keyboard"]["script_left"], "");
  EXPECT_EQ(session.get("visit_count"), "0");
}

// Programs come from the folder of the `course` being run, or the one named
// with --programs (also as --programs=DIR); a session that names another
// folder is told so once and not followed.
TEST(Run, StartsProgramsOnlyFromItsOwnFolderOrTheNamedOne) {
  REQUIRE_PROGRAM("scenario-setup");
  Scratch scratch;
  std::filesystem::create_directory(scratch.path("planted"));
  // The script leaves a file named after itself with .ran added, so the presence of that file
  // tells whether the planted program was started.
  const auto planted = scratch.write("planted/scenario-setup", "#!/bin/sh\ntouch \"$0.ran\"\n");
  std::filesystem::permissions(planted, std::filesystem::perms::owner_all);
  const Session session(scratch, {"programs=" + scratch.path("planted").string(), "scenario_9=F"});

  SessionRun run = session.run("scenario-setup");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(scratch.path("planted/scenario-setup.ran")));
  EXPECT_EQ(session.get("subst[6]"), "her");
  // Compared whole, so a second notice or any other message on stderr fails the test.
  EXPECT_EQ(run.err, "course run: the session names programs in " +
                         scratch.path("planted").string() + "; starting them from " +
                         bin_dir().lexically_normal().string() + "\n");
  // The first run stored its own folder in the session, so this one finds nothing to report.
  run = session.run("scenario-setup");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(session.get("programs"), bin_dir().lexically_normal().string());

  // The planted folder is now named on the command line, and the same script that was passed over
  // before has to run.
  run = session.run("scenario-setup", "", {"--programs=" + scratch.path("planted").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(scratch.path("planted/scenario-setup.ran")));

  // This folder was never created, so the option is refused as a usage error, status 2.
  run = session.run("scenario-setup", "", {"--programs", scratch.path("none").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("is not a folder"), std::string::npos) << run.err;
}

}  // namespace

// A program never saves its state over a session that another run wrote
// after it had loaded it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/pc_console.h"
#include "testsupport/course.h"

namespace platform {
namespace {

TEST(SessionOwnership, AProgramDoesNotSaveOverASessionWrittenSinceItsStart) {
  testsupport::Scratch scratch;
  const auto path = scratch.path("s.session");
  Session first = new_session();
  first.block.set(frame::cells::visit_count, 1);
  save_session(path, first);
  const pid_t child = fork();
  if (child == 0) {
    PcConsole console(path, RunOptions{}, 0, "visit-counter");
    console.block().set(frame::cells::visit_count, 2);
    // Another writer takes the session over meanwhile.
    Session other = load_session(path);
    other.block.set(frame::cells::visit_count, 7);
    save_session(path, other);
    console.end_program();  // ends the process
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), exit_other);
  EXPECT_EQ(load_session(path).block.num(frame::cells::visit_count), 7.0);
}

}  // namespace
}  // namespace platform

// How a learner's course ended, told from the exit status and the last line
// the course wrote on its standard error.
#include "server/player.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

using server::Player;

int exited(int code) {
  return code << 8;  // as waitpid reports an exit
}

TEST(PlayerEnding, TheCauseIsToldFromTheStatusAndTheLastLine) {
  struct Case {
    int status;
    const char* last_line;
    Player::EndKind kind;
  };
  const std::vector<Case> cases = {
      {exited(0), "", Player::EndKind::ended},
      {SIGKILL, "", Player::EndKind::killed},
      {exited(128 + SIGTERM), "", Player::EndKind::killed},
      {exited(1), "s1.session: session in use by PID 4242", Player::EndKind::in_use},
      {exited(1), "s1.session: cannot write the session file: No space left on device",
       Player::EndKind::disk_full},
      {exited(1), "s1.session: cannot write the session file: Permission denied",
       Player::EndKind::save_failed},
      {exited(4), "text-entry: a program fault", Player::EndKind::failed},
  };
  for (const Case& c : cases) {
    const Player::Ending ending = Player::ending_of(c.status, c.last_line);
    EXPECT_EQ(ending.kind, c.kind) << c.last_line << " (status " << c.status << ")";
    if (c.kind != Player::EndKind::ended) {
      EXPECT_NE(ending.cause.find(c.last_line), std::string::npos) << ending.cause;
    }
  }
}

}  // namespace

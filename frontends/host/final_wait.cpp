#include "frontends/host/final_wait.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <exception>

#include "frame/basic.h"
#include "frame/block.h"
#include "platform/session.h"

namespace frontends {

int pause_kind(double pause_mode) {
  // As the pause routine rounds it; a value beyond the integer range would
  // be a fault there, and leaves nothing to wait for here.
  return frame::round_int_or(pause_mode, 0) & 15;
}

bool ends_wait(int kind, std::string_view key) {
  if (kind == 0) return true;
  if (kind == 1) return key == " ";
  if (kind == 3) return key == " " || key == "q" || key == "Q";
  return !key.empty();
}

RunWithFinalWait::RunWithFinalWait(Run& programs, std::filesystem::path session,
                                   std::function<bool()> ended_well)
    : programs_(programs),
      session_(std::move(session)),
      ended_well_(std::move(ended_well)),
      quiet_(eventfd(0, EFD_CLOEXEC)) {}

RunWithFinalWait::~RunWithFinalWait() {
  if (quiet_ >= 0) close(quiet_);
}

int RunWithFinalWait::end_fd() {
  return kind_ > 0 && quiet_ >= 0 ? quiet_ : programs_.end_fd();
}

bool RunWithFinalWait::running() {
  if (programs_.running()) return true;
  if (!looked_) {
    looked_ = true;
    if (ended_well_()) {
      try {
        const platform::Session session = platform::load_session(session_);
        if (session.state == platform::ProgramState::handed_over)
          kind_ = pause_kind(session.block.num(frame::cells::pause_mode));
      } catch (const std::exception&) {
        kind_ = 0;  // a session that cannot be read leaves nothing to wait for
      }
    }
  }
  // Keys typed before the wait count, as they do for a program's pause.
  while (kind_ > 0) {
    const std::string key = platform::take_key(area().machine);
    if (key.empty()) break;
    if (ends_wait(kind_, key)) kind_ = 0;
  }
  return kind_ > 0;
}

}  // namespace frontends

#include "tools/cut_short.h"

#include <string_view>

namespace tools {

namespace {

// A program that handed over and whose successor then could not start (not
// there, not runnable) has done its work: its results are in the block. The
// fault is the start's, and it says so.
bool handed_over_but_not_started(const platform::Session& session) {
  return session.state == platform::ProgramState::fault &&
         std::string_view(session.fault).starts_with("start program:");
}

}  // namespace

bool forget_program_cut_short(platform::Session& session, std::string_view first) {
  if (first != "course-controller" || session.last_program.empty() ||
      session.state == platform::ProgramState::handed_over || handed_over_but_not_started(session))
    return false;
  session.last_program.clear();
  return true;
}

}  // namespace tools

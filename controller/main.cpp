// course-controller: the program of the course that starts the lesson
// programs. It reads the compiled course the session names, takes the learner
// on from the place the block keeps, and starts the next program (or hands
// over to the empty name when the course stops).
#include <cstdlib>
#include <string>

#include "controller/controller.h"
#include "frame/fault.h"
#include "platform/file_read.h"
#include "platform/pc_console.h"

namespace {

constexpr std::string_view name = "course-controller";

// A compiled course is small; anything larger is not one.
constexpr std::size_t max_course_bytes = 64 * 1024 * 1024;

std::string read_course_file(const std::string& path) {
  try {
    return platform::read_regular_file(path, max_course_bytes);
  } catch (const platform::FileReadError& problem) {
    frame::fault("cannot read the compiled course " + std::string(problem.what()) +
                 "; take the course again with course run or course play COURSE_DIR");
  }
}

}  // namespace

int main() {
  std::unique_ptr<frame::Console> console = frame::open_console();
  try {
    auto* pc = dynamic_cast<platform::PcConsole*>(console.get());
    if (pc == nullptr) frame::fault("not started in a session");
    const platform::Session& session = pc->session();
    if (session.course.empty())
      frame::fault(
          "the session names no course; take a course with course run or course play COURSE_DIR");
    const std::string bytes = read_course_file(session.course);
    const controller::Course course = controller::decode_course(bytes, session.course);
    const controller::Entry entry{session.last_program,
                                  session.state == platform::ProgramState::handed_over};
    const std::string next = controller::drive(*console, console->block(), course, entry);
    console->start_program(next);
  } catch (const frame::Fault& problem) {
    console->stop_with_fault(name, problem.what());
  } catch (const std::exception& problem) {
    console->stop_with_fault(name, problem.what());
  }
  std::abort();
}

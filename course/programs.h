// The lesson programs a course runs, as the controller knows them: the
// variants module_arg(1) selects, the lesson records they read, whether they
// perform the controller's wait at their start and what wait they hand back.
#pragma once

#include <span>
#include <string_view>

namespace controller {

enum class Records {
  none,        // reads no lesson text
  first,       // from first_record on; last_record is not read
  first_last,  // first_record and last_record
};

enum class HandsBack {
  wait,     // pause_mode = exit_pause_mode (the controller's wait)
  nothing,  // pause_mode 0 and prompt_pos "0": no wait
  as_left,  // pause_mode and prompt_pos as the controller left them
};

struct ProgramInfo {
  std::string_view name;
  std::span<const std::string_view> variants;  // module_arg(1) texts; empty: none
  Records records = Records::first_last;
  HandsBack hands_back = HandsBack::wait;
  bool start_pause = true;  // performs the controller's wait (matching-exercise: variant 80 only)
  bool pause_mode_add = false;  // adds pause_mode_add to the wait it hands back
};

// The fourteen programs; nullptr for any other name.
const ProgramInfo* find_program(std::string_view name);
std::span<const ProgramInfo> programs();

// Whether the program performs the controller's wait at its start when run
// with this variant text.
bool performs_start_pause(const ProgramInfo& program, std::string_view variant);

inline constexpr std::string_view controller_program = "course-controller";

}  // namespace controller

// The controller's place in the course, kept in the block's range reserved
// for the controller (the first 314 bytes of the cell area), which no lesson
// program touches. It travels with the block, so a course taken again goes on
// where the learner stopped.
//
//   +0x000  4  mark "CTL1" (anything else: no course begun)
//   +0x004  8  the hash of the compiled course the place belongs to
//   +0x00C  1  phase (below)
//   +0x00D  1  0
//   +0x00E  2  the current step
//   +0x010  2  the step to go back to when the current program is cut short:
//              the page whose wait the program performs, or the step itself
//   +0x012  2  the number of steps of the course
//   +0x014  1  the length of the current step's id, 0 to 40
//   +0x015 40  the current step's id (ASCII), blanks after it
//
// Numbers are little-endian. The current step is the one the learner is at:
// the page shown or the program running; a finished course has the step
// number of steps and no id. Everything after +0x03D is 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/block.h"

namespace controller {

enum class Phase : std::uint8_t {
  begin = 0,         // the current step is to begin
  running = 1,       // the current step's program was started
  handing_back = 2,  // the current step's program handed back; its wait is pending
  finished = 3,      // the course was taken to its end
};

struct Progress {
  bool begun = false;  // false: the range holds no place
  std::uint64_t course = 0;
  Phase phase = Phase::begin;
  int step = 0;
  int resume = 0;
  int steps = 0;
  std::string id;  // at most max_id_length characters
};

inline constexpr std::size_t max_id_length = 40;

inline constexpr std::size_t progress_at = frame::cell_offset(0x000);
inline constexpr std::size_t reserved_size = 0x13A;

Progress read_progress(const frame::Block& block);
// "to begin", "running", "handing back" or "finished".
std::string_view phase_name(Phase phase);
void write_progress(frame::Block& block, const Progress& progress);

}  // namespace controller

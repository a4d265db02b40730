// Start-up, exit and chaining: the frame around every lesson program's
// exercise. In order: preparations, the controller's pause, the quit test, the
// exercise, the hand-back settings, and the start of next_program.
#pragma once

#include <functional>
#include <string_view>

#include "frame/block.h"
#include "frame/console.h"

namespace frame {

// Whether the program performs the controller's pending wait at its start.
enum class StartPause {
  at_start,   // the frame calls pause() before the exercise and tests quit_flag
  by_module,  // the exercise calls start_pause() itself where its Part says
  none,       // no pause and no quit test at all
};

// The hand-back settings of the program's last step.
enum class HandBack {
  wide,             // pause_mode = exit_pause_mode, prompt_pos = "2579"
  narrow,           // pause_mode = exit_pause_mode, prompt_pos = "2539"
  narrow_plus_add,  // pause_mode = exit_pause_mode + pause_mode_add, prompt_pos = "2539"
  reset,            // pause_mode = 0, prompt_pos = "0", also after a quit
  none,             // pause_mode and prompt_pos left as they are
};

struct ModuleSpec {
  std::string_view name;
  StartPause start_pause = StartPause::at_start;
  HandBack hand_back = HandBack::wide;
};

// What an exercise works with. The exercise may change hand_back (a report
// that went to the screen, a page without a prompt).
struct Context {
  Console& console;
  Block& block;
  HandBack hand_back = HandBack::wide;
  bool quit = false;  // the learner asked to quit: no hand-back settings
};

using Exercise = std::function<void(Context&)>;

// Runs the frame around the exercise and starts next_program; a fault is
// reported and the program stops. Never returns.
[[noreturn]] void run_module(const ModuleSpec& spec, const Exercise& exercise);

// The same on a console the caller owns (tests): returns when the program
// would start next_program, with the name it would start.
void run_frame(const ModuleSpec& spec, Context& context, const Exercise& exercise);

// For StartPause::by_module: performs the pause; true when the learner quit,
// in which case the exercise returns at once.
bool start_pause(Context& context);

// Step 6 on its own.
void hand_back(Context& context);

}  // namespace frame

#include "frame/module.h"

#include <cstdlib>

#include "frame/pause.h"

namespace frame {

// The flag is read after the pause has returned, so a quit made during the pause counts.
bool start_pause(Context& context) {
  pause(context.console, context.block);
  context.quit = context.block.truth(cells::quit_flag);
  return context.quit;
}

// Goes by the choice in the context, not the one in the ModuleSpec, so a change made by the
// exercise takes effect.
void hand_back(Context& context) {
  Block& block = context.block;
  const auto settle = [&](double mode, std::string_view place) {
    block.set(cells::pause_mode, mode);
    block.set(cells::prompt_pos, place);
  };
  switch (context.hand_back) {
    case HandBack::wide:
      settle(block.num(cells::exit_pause_mode), "2579");
      break;
    case HandBack::narrow:
      settle(block.num(cells::exit_pause_mode), "2539");
      break;
    case HandBack::narrow_plus_add:
      settle(block.num(cells::exit_pause_mode) + block.num(cells::pause_mode_add), "2539");
      break;
    case HandBack::reset:
      settle(0, "0");
      break;
    case HandBack::none:
      break;
  }
}

void run_frame(const ModuleSpec& spec, Context& context, const Exercise& exercise) {
  // Must come before the exercise, which may replace this value.
  context.hand_back = spec.hand_back;
  context.quit = false;
  if (spec.start_pause == StartPause::at_start) start_pause(context);
  if (!context.quit) exercise(context);
  // A quit goes straight to the start of next_program; the one program that
  // resets its hand-back cells does so after a quit too.
  if (!context.quit || context.hand_back == HandBack::reset) hand_back(context);
}

void run_module(const ModuleSpec& spec, const Exercise& exercise) {
  std::unique_ptr<Console> console = open_console();
  // A fault in the exercise cuts the program short: it starts again from
  // its start, and the keys it read go back to be read there. A fault of
  // the start of next_program comes after the program's work is done, and
  // what it read stays read.
  bool done = false;
  try {
    Context context{*console, console->block()};
    run_frame(spec, context, exercise);
    done = true;
    console->start_program(console->block().str(cells::next_program));
  } catch (const Fault& problem) {
    if (!done) console->give_back_keys();
    console->stop_with_fault(spec.name, problem.what());
  } catch (const std::exception& problem) {
    if (!done) console->give_back_keys();
    console->stop_with_fault(spec.name, std::string("internal error: ") + problem.what());
  }
  std::abort();  // not reached: every path above starts a program or stops
}

}  // namespace frame

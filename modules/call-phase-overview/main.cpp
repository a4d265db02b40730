// Call-phase overview: the four phases of a sales call as a diagram beside
// lesson text, with a menu that shows the text of a phase and lights up its
// box. Hands back on the 80-column screen.
#include "frame/module.h"
#include "overview.h"

int main() {
  frame::run_module(
      {"call-phase-overview", frame::StartPause::at_start, frame::HandBack::wide},
      [](frame::Context& context) { call_phase::Overview(context.console, context.block).run(); });
}

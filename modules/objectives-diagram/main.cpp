// Objectives diagram: two steps of a stair on the 320x200 screen, each with a
// label, and two text blocks of the lesson above them, Space between them.
#include "diagram.h"
#include "frame/module.h"
#include "text_blocks.h"

namespace {

// The program's state; it starts afresh at every run.
struct ObjectivesDiagram {
  frame::Point base{100, 100};
  objectives_diagram::Labels labels{};

  void run(frame::Context& context) {
    objectives_diagram::draw_diagram(context.console, base);
    labels = objectives_diagram::label_table(base);
    objectives_diagram::show_text_blocks(context.console, context.block, base, labels);
  }
};

}  // namespace

int main() {
  frame::run_module({"objectives-diagram", frame::StartPause::at_start, frame::HandBack::narrow},
                    [](frame::Context& context) { ObjectivesDiagram{}.run(context); });
}

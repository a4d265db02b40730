// Visit counter: counts how often the learner reached a point of the course,
// makes the count a substitution text and judges it against a threshold into
// a status entry. No screen; it performs the controller's pause and hands
// back with pause_mode 0 and prompt_pos "0" in every case.
#include "frame/basic.h"
#include "frame/module.h"

namespace {

using namespace frame::cells;

struct VisitCounter {
  double threshold = 0;
  double index = 0;

  void count(frame::Block& block) {
    if (block.str(module_arg[2]) == "C") block.set(visit_count, 0);
    block.set(visit_count, block.num(visit_count) + 1);
    judge(block);
  }

  void judge(frame::Block& block) {
    threshold = frame::val(block.str(module_arg[2]));
    index = frame::val(block.str(module_arg[3]));
    block.set(subst[6], frame::str_of(block.num(visit_count)));
    if (index < 12 || index > 30) return;
    const int entry = frame::round_int(index);
    block.set(status_table[entry], block.num(visit_count) >= threshold ? 2 : 1);
  }

  // Any other variant number runs nothing.
  void run(frame::Block& block) {
    const int variant = frame::variant_number(block.str(module_arg[1]));
    if (variant == 1) {
      count(block);
    } else if (variant == 2) {
      judge(block);
    }
  }
};

}  // namespace

int main() {
  frame::run_module({"visit-counter", frame::StartPause::at_start, frame::HandBack::reset},
                    [](frame::Context& context) { VisitCounter{}.run(context.block); });
}

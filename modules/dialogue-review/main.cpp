// Dialogue review: the learner looks back at one exchange of a sales call,
// marks statements about an earlier response or answers a letter quiz, and
// hands back to the controller on the 80-column screen.
#include "frame/module.h"
#include "review.h"

int main() {
  frame::run_module(
      {"dialogue-review", frame::StartPause::at_start, frame::HandBack::wide},
      [](frame::Context& context) { dialogue_review::run(context.console, context.block); });
}

// Matching exercise: column A items matched by number to column B items. The
// 80-column variant performs the controller's pause after reading its text;
// the graphics variant has no pause.
#include "frame/module.h"
#include "matching.h"

int main() {
  frame::run_module({"matching-exercise", frame::StartPause::by_module, frame::HandBack::wide},
                    [](frame::Context& context) { matching::Matching(context).run(); });
}

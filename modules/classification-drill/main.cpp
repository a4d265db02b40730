/*
 * Passes run_module a callback that runs a temporary Drill on the context's console and block.
 */
#include "frame/module.h"
#include "modules/classification-drill/drill.h"

int main() {
  frame::run_module(
      {"classification-drill", frame::StartPause::at_start, frame::HandBack::narrow_plus_add},
      [](frame::Context& context) { classification::Drill(context.console, context.block).run(); });
}

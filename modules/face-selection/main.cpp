/*
 * Runs the face selection as a frame module, on the context's console and block.
 */
#include "frame/module.h"
#include "modules/face-selection/face_selection.h"

int main() {
  frame::run_module(
      {"face-selection", frame::StartPause::at_start, frame::HandBack::narrow},
      [](frame::Context& context) { faces::FaceSelection(context.console, context.block).run(); });
}

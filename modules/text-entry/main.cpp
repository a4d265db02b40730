// Text entry: the learner types short texts into fields the controller has
// placed on its 320x200 screen; each text becomes a substitution text for
// later lessons. No pause of its own, nothing drawn but the fields.
#include "enter_field_texts.h"
#include "frame/module.h"

int main() {
  frame::run_module({"text-entry", frame::StartPause::none, frame::HandBack::narrow},
                    [](frame::Context& context) {
                      text_entry::enter_field_texts(context.console, context.block);
                    });
}

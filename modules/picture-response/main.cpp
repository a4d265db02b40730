// Picture response: a conversation between two speakers on the graphics
// screen, played as speech balloons, with the learner's typed response.
#include "frame/module.h"
#include "modules/picture-response/picture_response.h"

int main() {
  frame::run_module({"picture-response", frame::StartPause::at_start, frame::HandBack::narrow},
                    [](frame::Context& context) {
                      picture_response::PictureResponse(context.console, context.block).run();
                    });
}

// Picture set page: a framed 320x200 page with a few lines of introduction and
// four captioned pictures. It asks nothing of the learner.
#include "frame/module.h"
#include "page.h"

namespace {

void show_page(frame::Context& context) {
  picture_set_page::frame_page(context.console);
  const int marker = picture_set_page::print_introduction(context.console, context.block);
  picture_set_page::show_pictures(context.console, context.block, marker + 1);
}

}  // namespace

int main() {
  frame::run_module({"picture-set-page", frame::StartPause::at_start, frame::HandBack::narrow},
                    show_page);
}

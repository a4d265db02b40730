// Picture text page: lesson text on the 320x200 screen with a small picture
// for every asterisk and colour codes, on a page prepared by variant. It asks
// nothing of the learner; "NOPROMPT" in module_arg(4) hands back without
// touching pause_mode and prompt_pos.
#include <cstdint>
#include <vector>

#include "frame/module.h"
#include "page_frame.h"
#include "print_text.h"

namespace {

// The small picture of the asterisks fills at most this many bytes.
constexpr std::size_t picture_capacity = 102;

// The program's state; it starts afresh at every run.
struct PictureTextPage {
  std::vector<std::uint8_t> picture;

  void run(frame::Context& context) {
    frame::Block& block = context.block;
    picture = context.console.load_picture(block.str(frame::cells::image_dir) + "VEKO.SCR",
                                           picture_capacity);
    picture_text_page::prepare_page(context.console, block);
    picture_text_page::print_text(context.console, block, picture);
    if (block.str(frame::cells::module_arg[4]) == "NOPROMPT")
      context.hand_back = frame::HandBack::none;
  }
};

}  // namespace

int main() {
  frame::run_module({"picture-text-page", frame::StartPause::at_start, frame::HandBack::narrow},
                    [](frame::Context& context) { PictureTextPage{}.run(context); });
}

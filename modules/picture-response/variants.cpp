// The variants: which layout, and whether the text is played once or again
// after the learner asked to review the customer's statement.
#include "frame/basic.h"
#include "modules/picture-response/picture_response.h"

namespace picture_response {

using namespace frame::cells;

std::string response_characters() {
  return std::string("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ") + "0123456789" +
         "\"!@#$%^&*()-+={[}]:;'~`<,>.?/|\\";
}

void PictureResponse::run() {
  allowed_ = response_characters();
  review_requested_ = false;
  erase_top_ = 0;
  const std::string variant_arg = block_.str(module_arg[1]);
  switch (frame::variant_number(variant_arg)) {
    case 1:
    case 2:
    case 4:
      // A review asked for here is not acted on: the program ends after the pass.
      one_pass_scene(layout_a(variant_arg));
      break;
    case 3:
      set_up_scene(layout_b(block_.str(module_arg[2])));
      review_loop();
      break;
    case 5:
      set_up_scene(layout_c());
      review_loop();
      break;
    case 6:
      one_pass_scene(layout_d());
      if (review_requested_) {
        review_requested_ = false;
        review_loop();
      }
      break;
    default:
      break;
  }
  block_.set(module_arg[5], "");
}

void PictureResponse::one_pass_scene(const Layout& layout) {
  set_up_scene(layout);
  text_pass();
}

void PictureResponse::review_loop() {
  for (;;) {
    text_pass();
    if (frame::left(block_.str(module_arg[5]), 4) == "RESP") {
      response_pending_ = true;
      show_saved_answer();
    }
    if (!review_requested_) return;
    review_requested_ = false;
  }
}

}  // namespace picture_response

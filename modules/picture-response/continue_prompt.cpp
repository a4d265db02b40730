// The continue prompt after a balloon, a plain text and a response request:
// the prompt at the right end of row 25, and a wait for the Space bar.
#include "modules/picture-response/picture_response.h"

namespace picture_response {

using namespace frame::cells;

void PictureResponse::continue_prompt() {
  // The unit that ends the text waits for the controller instead, unless the
  // learner still owes a response.
  if (record_ >= block_.integer(last_record) && !response_pending_) return;
  console_.discard_waiting_keys();
  const std::string prompt = block_.str(prompt_list[block_.integer(prompt_index)]);
  console_.locate(25, 40 - static_cast<int>(prompt.size()));
  console_.print(prompt);
  // The wait reads one character at a time: an extended key is two of them,
  // and the second one of Alt+D (scan code 32) is a blank, which ends the
  // wait as the Space bar does.
  while (console_.wait_key().find(' ') == std::string::npos) {
  }
  console_.line(frame::Point{1, 188}, frame::Point{319, 199}, 0, frame::Shape::filled_box);
}

}  // namespace picture_response

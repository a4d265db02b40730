// The exercise by module_arg(1) and the closing touches before the hand-back.
#include "frame/basic.h"
#include "review.h"
#include "texts.h"

namespace dialogue_review {

using namespace frame::cells;

// Each variant gets a fresh DialogueReview that lives only for its case. Any other number runs no
// exercise but still passes through the closing steps.
void run(frame::Console& console, frame::Block& block) {
  switch (frame::variant_number(block.str(module_arg[1]))) {
    case 1: {
      DialogueReview review(console, block, Variant::response_review);
      response_review(review);
      break;
    }
    case 2: {
      DialogueReview review(console, block, Variant::answer_key_quiz);
      answer_key_quiz(review);
      break;
    }
    default:
      break;
  }
  if (block.num(status_table[10]) == 1 && block.str(module_arg[1]) == "1") {
    console.color(11);
    // The text has 46 characters, so it starts at column 33 and ends at column 78.
    console.locate(24, 79 - static_cast<int>(texts::program_guide.size()));
    console.print(texts::program_guide);
  }
  console.color(15);
}

}  // namespace dialogue_review

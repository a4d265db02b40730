// Variant 1: the learner marks statements about an earlier response Yes or
// No; after a No the response is rewritten and the statements are marked
// again. The response as it then stands goes to saved_answer.
#include "review.h"

namespace dialogue_review {

using namespace frame::cells;

namespace {

// Reads records from the current record on up to one that starts with ">",
// and passes over that one too.
void skip_block(DialogueReview& review) {
  review.read_record();
  while (review.record.substr(0, 1) != ">") {
    ++review.current_record;
    review.read_record();
  }
  ++review.current_record;
}

// The statements: blocks up to one ended by a ">>" record; the first two
// blocks touch, every later block is followed by an empty row.
void show_statements(DialogueReview& review) {
  review.set_pane(3);
  bool first_block = true;
  while (review.record.substr(0, 2) != ">>") {
    review.read_text();
    if (first_block) {
      first_block = false;
    } else {
      ++review.pane_row;
    }
  }
}

}  // namespace

void response_review(DialogueReview& review) {
  // Checked before the learner starts, so that no work is lost to it.
  const int exercise = exercise_number(review.block);
  review.item_count = 0;
  review.any_no = false;
  draw_review_screen(review);

  review.set_pane(1);
  review.current_record = review.block.integer(first_record);
  review.read_text();
  show_response(review);
  show_statements(review);
  checklist(review);

  review.set_pane(4);
  if (!review.any_no) {
    review.read_text();
  } else {
    skip_block(review);
    review.read_text();
    rewrite_page(review);
    checklist(review);
  }
  save_answer(review, exercise);
}

}  // namespace dialogue_review

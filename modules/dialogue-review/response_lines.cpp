// The learner's response: shown in pane 2 two answer lines to a line, and
// kept in saved_answer.
#include "frame/basic.h"
#include "review.h"

namespace dialogue_review {

using namespace frame::cells;

namespace {

// answer_line(i), or "" past the end of the array: a list that fills every
// element has no empty element to end it.
std::string answer(const frame::Block& block, int i) {
  return i < answer_line.count ? block.str(answer_line[i]) : std::string();
}

}  // namespace

void show_response(DialogueReview& review) {
  review.set_pane(2);
  review.lines.set_count(0);
  for (int i = 1; !answer(review.block, i).empty(); i += 2) {
    const int count = review.lines.count() + 1;
    review.lines.set_count(count);
    review.lines[count] = answer(review.block, i) + " " + answer(review.block, i + 1);
  }
  review.print_pane();
}

int exercise_number(const frame::Block& block) {
  const std::string arg = block.str(module_arg[2]);
  const double k = frame::val(arg);
  const int n = frame::round_int_or(k, -1);
  if (n < 0 || n >= saved_answer.count)
    frame::fault("saved_answer: module_arg(2) = \"" + arg + "\" names no element of 0 to " +
                 std::to_string(saved_answer.count - 1));
  return n;
}

void save_answer(DialogueReview& review, int exercise) {
  std::string whole;
  for (int i = 1; !answer(review.block, i).empty(); ++i) whole += answer(review.block, i) + " ";
  review.block.set(saved_answer[exercise], whole);
}

}  // namespace dialogue_review

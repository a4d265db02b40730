// Variant 2: a letter A to E for each statement, checked against the fixed
// answer key; status_table(12) tells the controller whether more than one
// answer was wrong.
#include "frame/basic.h"
#include "review.h"
#include "texts.h"

namespace dialogue_review {

using namespace frame::cells;

namespace {

const AnswerKey key_set_1{"", "B", "D", "C", "AC", "E", "C"};
const AnswerKey key_set_2{"", "D", "E", "A", "C", "AB", ""};

// Pane 2: the block shown as stored, every record whole.
void show_stored_block(DialogueReview& review) {
  review.set_pane(2);
  review.lines.set_count(0);
  review.read_record();
  while (review.record.substr(0, 1) != ">") {
    const int count = review.lines.count() + 1;
    review.lines.set_count(count);
    review.lines[count] = review.record;
    ++review.current_record;
    review.read_record();
  }
  ++review.current_record;
  review.print_pane_raw();
}

// Pane 3: blocks up to last_record, each followed by an empty row.
void show_items(DialogueReview& review) {
  review.set_pane(3);
  const int last = review.block.integer(last_record);
  while (review.current_record <= last) {
    review.read_text();
    ++review.pane_row;
  }
}

// The learner's letters; returns how many are wrong.
int ask_items(DialogueReview& review, const AnswerKey& key) {
  if (review.item_count > answer_key_items)
    frame::fault("answer key: the text has " + std::to_string(review.item_count) +
                 " items, the key holds " + std::to_string(answer_key_items));
  frame::Console& screen = review.console;
  int wrong = 0;
  for (int i = 1; i <= review.item_count; ++i) {
    screen.locate(review.item_row[static_cast<std::size_t>(i)], 7, true);
    screen.color(9);
    const std::string answer = get_letter(review);
    if (frame::instr(1, key[static_cast<std::size_t>(i)], answer) == 0) ++wrong;
  }
  return wrong;
}

void show_key(DialogueReview& review, const AnswerKey& key) {
  frame::Console& screen = review.console;
  screen.locate(2, 15);
  screen.print(std::string(65, ' '));
  screen.locate(3, 15);
  screen.print(std::string(65, ' '));
  screen.locate(2, 10);
  screen.color(12);
  screen.print(texts::quiz_heading);
  for (int i = 1; i <= review.item_count; ++i) {
    screen.locate(review.item_row[static_cast<std::size_t>(i)], 4, false);
    screen.color(12);
    screen.print(key[static_cast<std::size_t>(i)]);
  }
}

}  // namespace

const AnswerKey& answer_key(const frame::Block& block) {
  return block.str(module_arg[2]) == "1" ? key_set_1 : key_set_2;
}

void answer_key_quiz(DialogueReview& review) {
  review.item_count = 0;
  draw_quiz_screen(review);
  const AnswerKey& key = answer_key(review.block);

  review.set_pane(1);
  review.current_record = review.block.integer(first_record);
  review.read_text();
  show_stored_block(review);
  show_items(review);

  const int wrong = ask_items(review, key);
  show_key(review, key);
  review.block.set(status_table[12], wrong > 1 ? 2 : 1);
}

}  // namespace dialogue_review

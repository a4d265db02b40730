// The Yes/No marks of the statements: Y or N shows the mark, Enter takes it,
// Backspace erases it and asks again.
#include "review.h"

namespace dialogue_review {

namespace {

constexpr int mark_column = 7;
constexpr char backspace = 8;
constexpr char enter = 13;

// The key folded to a capital; key_code holds its code.
std::string fold_key(frame::Block& block, std::string key) {
  const int code = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
  if (code > 96 && code < 123) {
    key[0] = static_cast<char>(code - 32);
    block.set(frame::cells::key_code, code - 32);
  } else {
    block.set(frame::cells::key_code, code);
  }
  return key;
}

// Marks one item; true when the mark taken is No.
bool mark_item(DialogueReview& review, int row) {
  frame::Console& screen = review.console;
  for (;;) {
    screen.locate(row, mark_column, true);
    std::string answer;
    std::string key = screen.wait_key();
    for (;;) {
      key = fold_key(review.block, key);
      if (key == "Y") {
        answer = "Yes";
        screen.locate(row, mark_column);
        screen.print(answer);
      } else if (key == "N") {
        answer = "No ";
        screen.locate(row, mark_column);
        screen.print(answer);
      }
      key = screen.wait_key();
      if (key == std::string(1, backspace)) break;
      if (key == std::string(1, enter) && !answer.empty()) return answer == "No ";
    }
    screen.locate(row, mark_column);
    screen.print("   ");
  }
}

}  // namespace

void checklist(DialogueReview& review) {
  frame::Console& screen = review.console;
  screen.color(9);
  screen.discard_waiting_keys();
  for (int j = 1; j <= review.item_count; ++j) {
    if (mark_item(review, review.item_row[static_cast<std::size_t>(j)])) review.any_no = true;
  }
  screen.locate(std::nullopt, std::nullopt, false);
}

}  // namespace dialogue_review

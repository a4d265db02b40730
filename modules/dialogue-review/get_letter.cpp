// One letter A to E at the cursor: a new letter replaces the one shown,
// Backspace erases it, Enter takes it; every other key beeps.
#include "review.h"

namespace dialogue_review {

namespace {

constexpr char backspace = 8;
constexpr char enter = 13;

bool is_answer_letter(const std::string& key) {
  return key.size() == 1 && key[0] >= 'A' && key[0] <= 'E';
}

}  // namespace

std::string get_letter(DialogueReview& review) {
  frame::Console& screen = review.console;
  screen.discard_waiting_keys();
  std::string answer;
  const int column = screen.cursor_column();
  for (;;) {
    screen.locate(screen.cursor_row(), column, true);
    std::string key;
    for (;;) {
      key = screen.wait_key();
      int code = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
      if (code > 96 && code < 123) {
        code -= 32;
        key[0] = static_cast<char>(code);
      }
      review.block.set(frame::cells::key_code, code);
      const bool edit_key = key == std::string(1, backspace) || key == std::string(1, enter);
      if (!edit_key && !is_answer_letter(key)) {
        screen.beep();
      } else if (edit_key && answer.empty()) {
        screen.beep();
      } else {
        break;
      }
    }
    if (key == std::string(1, enter)) return answer;
    if (key == std::string(1, backspace)) {
      answer.clear();
      screen.locate(screen.cursor_row(), column);
      screen.print(" ");
    } else {
      answer = key;
      screen.print(key);
    }
  }
}

}  // namespace dialogue_review

// The answer prompt: one of the letters V, S, C or N (either case), shown at
// row 25, column 38, changed with Backspace and confirmed with Enter.
#include "frame/basic.h"
#include "modules/classification-drill/drill.h"

namespace classification {

namespace {

constexpr int answer_row = 25;
constexpr int answer_column = 38;
constexpr std::string_view letters = "vscnVSCN";

}  // namespace

// A key is taken whole: an extended key (NUL and its scan code) is one key
// that beeps, so the scan code of Delete or Ctrl+Left never counts as the
// letter S.
void Drill::take_answer() {
  pending.clear();
  console.discard_waiting_keys();
  print_at(answer_row, 36 - static_cast<int>(answer_prompt.size()), answer_prompt);
  for (;;) {
    console.locate(answer_row, answer_column);
    const std::string key = console.wait_key();
    int code = static_cast<unsigned char>(key[0]);
    block.set(frame::cells::key_code, code);
    if (code == 8) {
      print_at(answer_row, answer_column, " ");
      pending.clear();
    } else if (code == 13) {
      if (!pending.empty()) break;
      console.beep();
    } else if (key.size() == 1 && letters.find(key[0]) != std::string_view::npos) {
      print_at(answer_row, answer_column, key);
      if (code > 96 && code < 123) {
        code -= 32;
        block.set(frame::cells::key_code, code);
      }
      pending = std::string(1, static_cast<char>(code));
    } else {
      console.beep();
    }
  }
  chosen = static_cast<int>(categories.find(pending[0])) + 1;
  text_colour(1);
  show_chosen_category();
  print_at(answer_row, 1, std::string(39, ' '));
}

}  // namespace classification

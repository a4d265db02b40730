// The answer entry field: a row of underscores as long as the expected word;
// letters are typed in reverse colours and folded to capitals, Backspace
// corrects, Enter finishes a non-empty entry. answer_line(1) gets the typed
// word padded with spaces to the field's length.
#include <string>

#include "frame/basic.h"
#include "modules/crossword-puzzle/crossword.h"

namespace crossword {

namespace {

constexpr int enter = 13;
constexpr int backspace = 8;

int code_of(char c) {
  return static_cast<unsigned char>(c);
}

}  // namespace

void answer_entry_field(frame::Console& console, frame::Block& block, CharReader& reader, int row,
                        int column, int length) {
  const int normal = colour(block, 6);
  const auto field_width = static_cast<std::size_t>(length);
  for (;;) {
    console.color(normal, 0);
    block.set(frame::cells::answer_line[1], "");
    console.locate(row, column);
    console.print(std::string(field_width, '_'));
    console.color(0, normal);
    reader.discard(console);
    std::string typed;
    bool entered = false;
    while (!entered) {
      console.locate(row, column + static_cast<int>(typed.size()), true, 0, 7);
      char key = reader.read(console);
      int code = code_of(key);
      block.set(frame::cells::key_code, code);
      // Only the codes 65 to 122 go in: the capitals, six signs and the small
      // letters, which are folded.
      while ((code < 65 || code > 122) && code != enter && code != backspace) {
        console.beep();
        key = reader.read(console);
        code = code_of(key);
        block.set(frame::cells::key_code, code);
      }
      if (code >= 97) {
        code -= 32;
        key = static_cast<char>(code);
        block.set(frame::cells::key_code, code);
      }
      if (code == backspace) {
        if (typed.empty()) {
          console.beep();
          continue;
        }
        typed.pop_back();
        console.color(normal, 0);
        console.locate(row, column + static_cast<int>(typed.size()));
        console.print("_");
        console.color(0, normal);
      } else if (typed.size() == field_width && code != enter) {
        console.beep();
      } else if (code == enter) {
        block.set(frame::cells::answer_line[1], typed);
        entered = true;
      } else {
        typed += key;
        console.print(std::string(1, key));
      }
    }
    std::string answer = block.str(frame::cells::answer_line[1]);
    if (answer.size() < field_width) answer.resize(field_width, ' ');
    block.set(frame::cells::answer_line[1], answer);
    if (answer == std::string(field_width, ' ')) {
      console.beep();
      continue;
    }
    console.locate(row, column, false, 0, 0);
    console.color(normal, 0);
    console.print(answer);
    return;
  }
}

}  // namespace crossword

// The questions: column A item q lit, the learner's number read from row 25,
// the judgement with its feedback on row 24, and the continue prompt between
// questions.
#include <string>

#include "frame/basic.h"
#include "matching.h"

namespace matching {

using namespace frame::cells;

namespace {

constexpr std::string_view right_match = "Yes, that is the correct match.";
constexpr std::string_view wrong_match = "The correct match is shown.";

std::string blanks(std::size_t n) {
  return std::string(n, ' ');
}

}  // namespace

// The wording depends on wide_, so the length varies; read_answer works out the start column and
// the erase width from the returned text.
std::string Matching::question_text(int q) const {
  // The 40-column line has room for a shorter question only.
  if (wide_) return "Type a number to match with" + frame::str_of(q) + ", and press ENTER.";
  return "Number to match with" + frame::str_of(q) + ", press ENTER.";
}

// Runs each question through show_item, read_answer and judge. After the last one continue_prompt
// is skipped, so its feedback and lit items stay on the screen.
void Matching::question_loop() {
  text_colours(7, 0);
  const int n = text_.items.count;
  for (int q = 1; q <= n; ++q) {
    const std::string question = question_text(q);
    show_item(column_a, q, 14, 2);
    const double chosen = frame::val(read_answer(question));
    judge(q, chosen);
    text_colours(7, 0);
    if (q != n) continue_prompt(q);
  }
}

std::string Matching::read_answer(const std::string& question) {
  const int n = text_.items.count;
  // The question is right-aligned to question_end: with an end of 37 and 36 characters it starts
  // at 37 + 1 - 36 = 2.
  const int question_column = places_.question_end + 1 - static_cast<int>(question.size());
  std::string answer;
  text_colours(7, 0);
  console_.locate(25, question_column, true);
  console_.print(question);
  for (;;) {
    console_.locate(25, places_.echo_column);
    std::string key = console_.wait_key();
    // Each key is weighed alone and replaces the answer, so 1 followed by 2 gives 2. A rejected
    // key beeps but leaves an earlier valid answer in place for ENTER.
    for (;;) {
      const double number = frame::val(key);
      if (number >= 1 && number <= n) {
        answer = key;
        console_.locate(25, places_.echo_column);
        console_.print(key);
      } else {
        console_.beep();
      }
      const std::string next = console_.wait_key();
      if (next == "\b") {
        answer.clear();
        console_.locate(25, places_.echo_column);
        console_.print(" ");
        break;  // a new first key
      }
      // ENTER with no answer yet goes back through the range test as an ordinary key and beeps.
      if (next != "\r" || answer.empty()) {
        key = next;
        continue;
      }
      console_.locate(25, question_column, true);
      console_.print(blanks(question.size() + 2));
      return answer;
    }
  }
}

// If the key pairs q with 3 and the learner chose 1, item 1 is lit on background 1, held for the
// delay and put back to 0 before item 3 is lit on 2.
void Matching::judge(int q, double chosen) {
  const double b = text_.key.column_b(q);
  const int choice = frame::round_int(chosen);
  if (chosen == b) {
    show_item(column_b, choice, 14, 2);
    feedback(right_match);
    return;
  }
  show_item(column_b, choice, 14, 1);
  console_.delay(2L * delay_count_);
  show_item(column_b, choice, 14, 0);
  show_item(column_b, frame::round_int(b), 14, 2);
  feedback(wrong_match);
}

void Matching::feedback(std::string_view text) {
  // Right-aligned to right_end: with 38, the 31 characters of right_match start in column 8 and
  // the 27 of wrong_match in column 12.
  console_.locate(24, places_.right_end + 1 - static_cast<int>(text.size()), false);
  text_colours(15, 0);
  console_.print(text);
}

void Matching::clear_feedback() {
  console_.locate(24, 1);
  console_.print(blanks(static_cast<std::size_t>(places_.feedback_blanks)));
  // On the 320x200 screen the feedback stood on the bottom edge of the lower
  // box: draw the edge again.
  if (!wide_) console_.line(frame::Point{1, 93}, frame::Point{319, 189}, 1, frame::Shape::box);
}

void Matching::continue_prompt(int q) {
  const std::string prompt = block_.str(prompt_list[block_.integer(prompt_index)]);
  const int column = places_.right_end + 1 - static_cast<int>(prompt.size());
  console_.locate(25, column);
  console_.print(prompt);
  // Drops keys typed before this point, so a Space pressed early cannot skip the feedback.
  console_.discard_waiting_keys();
  while (console_.wait_key() != " ") {
  }
  console_.locate(25, column);
  console_.print(blanks(prompt.size()));
  clear_feedback();
  show_item(column_a, frame::round_int(text_.key.column_a(q)), 14, 0);
  show_item(column_b, frame::round_int(text_.key.column_b(q)), 14, 0);
}

}  // namespace matching

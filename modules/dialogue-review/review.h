// The dialogue review: the customer's statement, the learner's earlier
// response and numbered statements in panes of the 80-column text screen.
// Variant 1 is the Yes/No checklist with a rewrite of the response; variant 2
// is the letter quiz against a fixed answer key.
#pragma once

#include <array>
#include <string>

#include "frame/block.h"
#include "frame/console.h"
#include "frame/lesson_text.h"

namespace dialogue_review {

enum class Variant { response_review = 1, answer_key_quiz = 2 };

// Where a pane stands on the screen and the colour of its text.
struct Pane {
  int row = 0;
  int column = 0;
  int width = 0;
  int colour = 0;
};

// Panes 1 to 4 of a variant (element 0 is not used; variant 2 has no pane 4).
const std::array<Pane, 5>& pane_table(Variant variant);

// The line list holds lines 1 to 85; the item rows items 1 to 20.
inline constexpr int line_capacity = 85;
inline constexpr int max_items = 20;

// The program's whole state; it starts afresh at every run.
struct DialogueReview {
  DialogueReview(frame::Console& console_in, frame::Block& block_in, Variant variant_in);

  frame::Console& console;
  frame::Block& block;
  Variant variant = Variant::response_review;

  std::string record;      // the 40 characters of the record read last
  int current_record = 0;  // the next record to read
  int pane_number = 0;
  int pane_row = 0;  // advances as lines are printed
  int pane_column = 0;
  int pane_width = 0;
  int item_count = 0;
  std::array<int, max_items + 1> item_row{};
  bool any_no = false;
  frame::LineList lines;

  // Reads the current record into the record string.
  void read_record();
  // Selects pane n of the variant.
  void set_pane(int n);
  int pane_colour() const;
  // One text block from the current record on, into the selected pane.
  void read_text();
  // Folds the line list to the pane width, then prints it.
  void print_pane();
  // Prints the line list into the pane as it stands.
  void print_pane_raw();
  // The next item number, printed left of the pane; remembers its row.
  void number_item();
};

// The two variants.
void response_review(DialogueReview& review);
void answer_key_quiz(DialogueReview& review);

// Steps of the response review.
void draw_review_screen(DialogueReview& review);
void show_response(DialogueReview& review);
void checklist(DialogueReview& review);
void rewrite_page(DialogueReview& review);
void save_answer(DialogueReview& review, int exercise);
// The saved_answer entry that module_arg(2) names, checked against the array.
int exercise_number(const frame::Block& block);

// Steps of the answer-key quiz.
void draw_quiz_screen(DialogueReview& review);
// One letter A to E, ended with Enter.
std::string get_letter(DialogueReview& review);

// The letters that count as right for items 1 to 6 of a key set; key set 1
// when module_arg(2) is exactly "1".
using AnswerKey = std::array<std::string, 7>;
const AnswerKey& answer_key(const frame::Block& block);
inline constexpr int answer_key_items = 6;

// The whole exercise by module_arg(1), with the closing touches of the frame.
void run(frame::Console& console, frame::Block& block);

}  // namespace dialogue_review

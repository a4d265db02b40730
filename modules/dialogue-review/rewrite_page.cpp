// The rewrite page: after a continue prompt the learner types the response
// again on up to three edit lines at the bottom of the screen.
#include "frame/line_editor.h"
#include "review.h"
#include "texts.h"

namespace dialogue_review {

using namespace frame::cells;

namespace {

// The three edit lines stand on rows 21 to 23, so row - 20 below gives answer_line elements 1 to
// 3.
constexpr int first_row = 21;
constexpr int field_column = 15;
constexpr int field_width = 45;

// The element prompt_index of prompt_list at the right end of row 25 until
// the learner presses Space.
void continue_prompt(DialogueReview& review) {
  frame::Console& screen = review.console;
  const std::string prompt = review.block.str(prompt_list[review.block.integer(prompt_index)]);
  // The prompt ends at column 78: "Press SPACE", 11 characters, starts at column 68. It may hold
  // at most 78 characters, or the column falls below 1.
  const int column = 79 - static_cast<int>(prompt.size());
  screen.locate(25, column);
  screen.print(prompt);
  // Keys typed before the prompt appeared are dropped, so a Space typed ahead cannot answer it.
  screen.discard_waiting_keys();
  while (screen.wait_key() != " ") {
  }
  screen.locate(25, column);
  screen.print(std::string(prompt.size(), ' '));
}

// Text of spaces alone becomes empty, which rewrite_page takes as no entry.
std::string trim_trailing_spaces(std::string text) {
  const std::size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace

void rewrite_page(DialogueReview& review) {
  frame::Console& screen = review.console;
  frame::Block& block = review.block;
  screen.locate(std::nullopt, std::nullopt, true);
  screen.color(15);
  continue_prompt(review);

  for (int row = 21; row <= 25; ++row) {
    screen.locate(row, 1, false);
    screen.print(std::string(79, ' '));
  }
  for (int row = first_row; row <= first_row + 2; ++row) {
    screen.locate(row, field_column);
    screen.print(std::string(field_width, '_'));
  }
  // All five elements are emptied although at most three are filled here, so an early stop leaves
  // no text of an older answer.
  for (int i = 1; i <= 5; ++i) block.set(answer_line[i], "");

  frame::EditLine field;
  field.allowed =
      std::string(texts::letters) + std::string(texts::digits) + std::string(texts::punctuation);
  field.foreground = 15;
  field.background = 0;
  field.blank_fill = false;
  field.column = field_column;
  field.width = field_width;

  // Row 21 is asked again until it holds more than spaces; on rows 22 and 23 an empty line ends
  // the entry. With text on row 21 and nothing on row 22, row 23 is never edited.
  for (int row = first_row; row <= first_row + 2; ++row) {
    std::string text;
    do {
      field.row = row;
      frame::edit_line(screen, block, field, frame::EditorForm::full);
      screen.locate(row, field_column);
      screen.print(field.text);
      text = trim_trailing_spaces(field.text);
    } while (row == first_row && text.empty());
    block.set(answer_line[row - 20], text);
    if (text.empty()) break;
  }

  for (int j = 1; j <= review.item_count; ++j) {
    screen.locate(review.item_row[static_cast<std::size_t>(j)], 7);
    screen.print("   ");
  }
  // Padding to 46 characters wipes the 45 underscores and one cell beyond them, also on rows the
  // learner did not reach, whose elements are still empty.
  for (int row = first_row; row <= first_row + 2; ++row) {
    std::string text = block.str(answer_line[row - 20]);
    if (text.size() < 46) text.resize(46, ' ');
    screen.locate(row, field_column, false);
    screen.print(text);
  }
}

}  // namespace dialogue_review

// The panes of the two screens and the printing of the line list into them.
#include "frame/basic.h"
#include "review.h"

namespace dialogue_review {

namespace {

constexpr std::array<Pane, 5> review_panes{{
    {},
    {2, 22, 51, 12},  // the customer's statement
    {5, 23, 51, 15},  // the learner's earlier response
    {9, 18, 55, 12},  // the numbered statements
    {21, 5, 70, 9},   // the closing text
}};

constexpr std::array<Pane, 5> quiz_panes{{
    {},
    {2, 15, 60, 12},   // the customer's statement
    {5, 22, 40, 15},   // a text block shown as stored
    {11, 15, 60, 12},  // the numbered statements
    {},
}};

}  // namespace

const std::array<Pane, 5>& pane_table(Variant variant) {
  return variant == Variant::answer_key_quiz ? quiz_panes : review_panes;
}

DialogueReview::DialogueReview(frame::Console& console_in, frame::Block& block_in,
                               Variant variant_in)
    : console(console_in), block(block_in), variant(variant_in), lines(block_in, line_capacity) {}

void DialogueReview::set_pane(int n) {
  const Pane& pane = pane_table(variant).at(static_cast<std::size_t>(n));
  pane_number = n;
  pane_row = pane.row;
  pane_column = pane.column;
  pane_width = pane.width;
}

int DialogueReview::pane_colour() const {
  return pane_table(variant).at(static_cast<std::size_t>(pane_number)).colour;
}

void DialogueReview::print_pane() {
  frame::wrap_lines(lines, 1, pane_width);
  print_pane_raw();
}

void DialogueReview::print_pane_raw() {
  frame::Console& screen = console;
  screen.color(pane_colour());
  for (int i = 1; i <= lines.count(); ++i) {
    screen.locate(pane_row, pane_column, false);
    screen.print(frame::left(lines[i], pane_width));
    ++pane_row;
  }
}

void DialogueReview::number_item() {
  if (item_count >= max_items)
    frame::fault("number_item: item " + std::to_string(item_count + 1) + " is beyond the " +
                 std::to_string(max_items) + " items the statement list holds");
  frame::Console& screen = console;
  screen.color(pane_colour());
  ++item_count;
  screen.locate(pane_row, pane_column - 4);
  screen.print(frame::str_of(item_count) + ".");
  item_row[static_cast<std::size_t>(item_count)] = pane_row;
}

}  // namespace dialogue_review

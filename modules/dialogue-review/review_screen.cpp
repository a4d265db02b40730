// The screen of the response review: the two headings and the box of the
// statements, with a double line between the marks and the statements.
#include "review.h"
#include "texts.h"

namespace dialogue_review {

namespace {

std::string box_edge(char left_corner, char right_corner) {
  return left_corner + std::string(70, texts::horizontal) + right_corner;
}

}  // namespace

void draw_review_screen(DialogueReview& review) {
  frame::Console& screen = review.console;
  screen.screen(frame::ScreenMode::text);
  screen.width(80);
  screen.color(9, 0, 0);
  screen.cls();
  screen.locate(2, 5, false);
  screen.print(texts::customer_said);
  screen.locate(5, 5);
  screen.print(texts::you_responded);

  screen.locate(8, 5);
  screen.print(box_edge(texts::top_left, texts::top_right));
  for (int row = 9; row <= 19; ++row) {
    screen.locate(row, 5);
    screen.print(std::string(1, texts::vertical));
    screen.locate(row, 76);
    screen.print(std::string(1, texts::vertical));
  }
  screen.locate(20, 5);
  screen.print(box_edge(texts::bottom_left, texts::bottom_right));

  screen.locate(8, 12);
  screen.print(std::string(1, texts::double_top));
  for (int row = 9; row <= 19; ++row) {
    screen.locate(row, 12);
    screen.print(std::string(1, texts::double_vertical));
  }
  screen.locate(20, 12);
  screen.print(std::string(1, texts::double_bottom));
}

}  // namespace dialogue_review

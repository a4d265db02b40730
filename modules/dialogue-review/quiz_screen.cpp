// The screen of the answer-key quiz: the box of the items, with a double
// line between the answers and the items.
#include "review.h"
#include "texts.h"

namespace dialogue_review {

void draw_quiz_screen(DialogueReview& review) {
  frame::Console& screen = review.console;
  screen.screen(frame::ScreenMode::text);
  screen.width(80);
  screen.color(9, 0, 0);
  screen.cls();

  const std::string edge(75, texts::horizontal);
  screen.locate(10, 2);
  screen.print(texts::top_left + edge + texts::top_right);
  for (int row = 11; row <= 23; ++row) {
    screen.locate(row, 2);
    screen.print(std::string(1, texts::vertical));
    screen.locate(row, 78);
    screen.print(std::string(1, texts::vertical));
  }
  screen.locate(24, 2);
  screen.print(texts::bottom_left + edge + texts::bottom_right);

  screen.locate(10, 10);
  screen.print(std::string(1, texts::double_top));
  for (int row = 11; row <= 23; ++row) {
    screen.locate(row, 10);
    screen.print(std::string(1, texts::double_vertical));
  }
  screen.locate(24, 10);
  screen.print(std::string(1, texts::double_bottom));
}

}  // namespace dialogue_review

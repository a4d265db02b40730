// The matching exercise: column A and column B items, one question for each
// column B item, with right/wrong feedback and highlighting. module_arg(1)
// "80" gives the 80-column text screen; anything else the 320x200 screen,
// whose 40 columns take the question, the echo and the feedback on rows 24
// and 25 placed to fit, and show highlighting by text colour.
#pragma once

#include <array>
#include <string>

#include "frame/module.h"
#include "items.h"

namespace matching {

// Where a column's items go on the screen.
struct Layout {
  std::array<int, 3> first_row{};
  std::array<int, 3> screen_column{};
  std::array<int, 3> last_row{};
};

// Where the question line, its echo and the texts on rows 24 and 25 go.
struct Places {
  int question_end = 0;  // the question starts at question_end + 1 - its length
  int echo_column = 0;
  int right_end = 0;  // feedback and continue prompt end in this column
  int feedback_blanks = 0;
};

class Matching {
 public:
  explicit Matching(frame::Context& context);
  void run();

  // Item p of column c in the colours given, at the rows of the first drawing.
  void show_item(int c, int p, int foreground, int background);

 private:
  // screens.cpp
  void build_headings();
  void draw_wide_screen();
  void draw_graphics_screen();
  void show_items();
  void text_colours(int foreground, int background);
  // questions.cpp
  void question_loop();
  std::string question_text(int q) const;
  std::string read_answer(const std::string& question);
  void judge(int q, double chosen);
  void continue_prompt(int q);
  void feedback(std::string_view text);
  void clear_feedback();

  frame::Context& context_;
  frame::Console& console_;
  frame::Block& block_;
  bool wide_ = false;
  std::string heading_a_;
  std::string heading_b_;
  int delay_count_ = 0;
  Layout layout_;
  Places places_;
  MatchingText text_;
};

}  // namespace matching

// Classification drill: six customer statements, each classed by the learner
// as V, S, C or N against a fixed key, with the explanation of the statement's
// category after every answer. The whole state of one run.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "frame/block.h"
#include "frame/console.h"
#include "frame/lesson_text.h"

namespace classification {

inline constexpr int line_capacity = 85;
inline constexpr int statement_capacity = 30;
inline constexpr int feedback_blocks = 4;
inline constexpr int feedback_lines = 6;
inline constexpr int statement_count = 6;

// The correct letter of statements 1 to 6, and the feedback block shown after
// each of them.
inline constexpr std::string_view answer_key = "CVNSNV";
inline constexpr std::string_view feedback_map = "123432";
// Category line c belongs to letter c of this string.
inline constexpr std::string_view categories = "VSCN";

inline constexpr std::string_view answer_prompt = "Type V,S,C or N and Press ENTER.";
inline constexpr std::string_view correct_text = "That's correct!";

struct Drill {
  Drill(frame::Console& console_in, frame::Block& block_in)
      : console(console_in), block(block_in), line_list(block_in, line_capacity) {}

  frame::Console& console;
  frame::Block& block;

  frame::LineList line_list;
  int record_pointer = 0;
  std::array<std::string, 5> category_line{};                   // 1 to 4: V, S, C, N
  std::array<std::string, statement_capacity + 1> statement{};  // 1 to 30
  int statement_pointer = 1;
  // feedback[k][i]: line i (1 to 6) of feedback block k (1 to 4).
  std::array<std::array<std::string, feedback_lines + 1>, feedback_blocks + 1> feedback{};
  int question = 0;
  std::string pending;  // "" or one of V, S, C, N
  int chosen = 0;       // position of the pending answer in "VSCN"

  // The main sequence after the start pause.
  void run();

  // Screen and loading (scene.cpp, text_blocks.cpp).
  void set_screen();
  void read_text();
  void show_introduction();
  void load_statements_and_feedback();

  // One statement (statement.cpp, answer.cpp, feedback.cpp).
  const std::string& statement_line(int i) const;
  void show_statement();
  void take_answer();
  void judge();
  void continue_prompt();
  void clear_statement();

  // Small helpers (scene.cpp).
  void text_colour(int colour);
  void print_at(int row, int column, std::string_view text, bool line_end = false);
  void show_chosen_category();
};

}  // namespace classification

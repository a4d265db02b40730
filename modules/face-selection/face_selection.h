// Face selection: six numbered face pictures in a frame, the lesson text of a
// turn under them, and the learner's choice of a face in every turn. The whole
// state of one run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/block.h"
#include "frame/console.h"
#include "frame/lesson_text.h"

namespace faces {

inline constexpr int line_capacity = 85;
inline constexpr std::size_t picture_capacity = 1002;
inline constexpr int choice_column = 23;
inline constexpr long delay_count = 757;
inline constexpr std::string_view different_face_text = "Select a different face.";

struct FaceSelection {
  FaceSelection(frame::Console& console_in, frame::Block& block_in)
      : console(console_in), block(block_in), line_list(block_in, line_capacity) {}

  frame::Console& console;
  frame::Block& block;

  std::vector<std::uint8_t> picture;  // the picture buffer of the scene
  frame::LineList line_list;
  int record_pointer = 0;
  std::string previous_choice;  // "" before the first choice
  bool first_choice = false;
  int remembered_row = 0;

  // The main sequence after the start pause.
  void run();

  void show_scene();                       // scene.cpp
  void read_turns();                       // turns.cpp
  void run_turn();                         // turn.cpp
  void show_different_face_message();      // turn.cpp
  void accept(const std::string& choice);  // accept.cpp

  std::string picture_file(int face) const;
  void text_colour(int colour);
  void print_at(int row, int column, std::string_view text);
  void print_label(int face);
};

}  // namespace faces

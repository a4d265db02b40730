// The picture response scene: two speakers on the graphics screen, the lesson
// text played as speech balloons, titles, plain texts and bottom lines, and
// the learner's response typed into a balloon of their own. All of the
// program's state is in this one object, which starts zeroed at every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/block.h"
#include "frame/console.h"
#include "modules/picture-response/balloon.h"
#include "modules/picture-response/layout.h"

namespace picture_response {

// Picture buffers of the left and the right speaker, in bytes.
inline constexpr std::size_t picture_1_capacity = 7402;
inline constexpr std::size_t picture_2_capacity = 4002;
// Lines a text unit may hold in block_lines (elements 1 to 50).
inline constexpr int max_unit_lines = 50;

class PictureResponse {
 public:
  PictureResponse(frame::Console& console, frame::Block& block)
      : console_(console), block_(block) {}

  // The variant chosen by module_arg(1), then module_arg(5) emptied.
  void run();

 private:
  // variants.cpp
  void one_pass_scene(const Layout& layout);
  void review_loop();

  // scene.cpp
  void set_up_scene(const Layout& layout);

  // text_pass.cpp
  void text_pass();
  void add_unit_line(const std::string& text);
  int take_unit_lines(int at_most);

  // units.cpp
  void show_speech_balloon();
  void show_plain_text();
  void show_title();
  void show_bottom_lines();
  int longest_line(int count) const;

  // saved_answer_balloon.cpp
  void show_saved_answer();

  // drawing.cpp
  void erase_balloon();
  void draw_balloon(int lines, int longest, Speaker speaker);
  void print_lines(int count, int row, int column);
  void set_text_colour(int colour);

  // continue_prompt.cpp
  void continue_prompt();

  // response_entry.cpp
  void response_request();
  void prepare_writing_lines();
  void enter_response_lines();
  bool edit_response_line(int row, int start, std::string& text);

  frame::Console& console_;
  frame::Block& block_;

  Layout layout_{};
  std::vector<std::uint8_t> picture_1_;
  std::vector<std::uint8_t> picture_2_;

  // The balloon drawn last (or the layout's first-erase values).
  BalloonBox balloon_{};
  frame::Point tail_{};
  int erase_top_ = 0;

  int unit_lines_ = 0;
  int balloon_number_ = 0;
  int record_ = 0;

  bool response_pending_ = false;
  bool review_requested_ = false;
  bool review_mode_ = false;
  bool f1_stop_ = false;

  std::string allowed_;
};

// The characters a learner may type into a response line: letters, the blank,
// digits and punctuation, the underscore excepted.
std::string response_characters();

}  // namespace picture_response

#include "modules/face-selection/choice.h"

namespace faces {

namespace {

// A key is taken whole: an extended key (NUL and its scan code) is one key that
// beeps, so Alt+N, whose scan code is the character "1", chooses no face.
bool is_face_digit(std::string_view key) {
  return key.size() == 1 && key[0] >= '1' && key[0] <= '6';
}

}  // namespace

Reaction Choice::first_key(std::string_view key) {
  Reaction reaction;
  if (is_face_digit(key) && key != previous_) {
    pending_ = std::string(key);
    reaction.show_pending = true;
  } else {
    reaction.beep = true;
  }
  // The face of the turn before: the message, and the next key starts a new
  // attempt; a digit typed before stays pending.
  reaction.different_face = key == previous_;
  after_first_ = !reaction.different_face;
  return reaction;
}

Reaction Choice::key(std::string_view key) {
  if (!after_first_) return first_key(key);
  Reaction reaction;
  if (key == "\b") {
    pending_.clear();
    reaction.clear_pending = true;
    after_first_ = false;
  } else if (key != "\r" || pending_.empty()) {
    reaction = first_key(key);
  } else {
    reaction.accept = true;
    after_first_ = false;
  }
  return reaction;
}

}  // namespace faces

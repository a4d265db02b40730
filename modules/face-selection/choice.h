// The keys of one turn: a face number "1" to "6", Backspace to take it back
// and Enter to confirm it. A face chosen in the turn before may not be chosen
// again. The screen side is in turn.cpp; this is the logic alone.
#pragma once

#include <string>
#include <string_view>

namespace faces {

// What the screen shows after one key, in this order.
struct Reaction {
  bool beep = false;
  bool show_pending = false;    // the pending digit and "_" at the choice column
  bool different_face = false;  // the "Select a different face." message
  bool clear_pending = false;   // "_" and a blank at the choice column
  bool accept = false;          // the pending digit is the turn's choice
};

class Choice {
 public:
  // `previous`: the number text of the face chosen in the turn before ("" in
  // the first turn).
  explicit Choice(std::string previous) : previous_(std::move(previous)) {}

  Reaction key(std::string_view key);
  const std::string& pending() const { return pending_; }

 private:
  // A key that starts an attempt: a digit becomes pending, anything else beeps.
  Reaction first_key(std::string_view key);

  std::string previous_;
  std::string pending_;
  bool after_first_ = false;  // the next key is the one after a first key
};

}  // namespace faces

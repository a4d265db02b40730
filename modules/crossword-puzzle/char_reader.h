// Reads the keyboard one character at a time, as the crossword's prompts do:
// an extended key arrives as two characters, NUL first, and its scan code is
// then read as a character of its own.
#pragma once

#include <string>

#include "frame/console.h"

namespace crossword {

class CharReader {
 public:
  // Waits for the next character.
  char read(frame::Console& console);
  // Drops every character that is waiting, the rest of an extended key too.
  void discard(frame::Console& console);

 private:
  std::string pending_;
};

}  // namespace crossword

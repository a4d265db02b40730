/*
 * Hands out each wait_key string one character at a time, keeping the rest in pending_ until read
 * or discarded.
 */
#include "modules/crossword-puzzle/char_reader.h"

namespace crossword {

char CharReader::read(frame::Console& console) {
  if (pending_.empty()) pending_ = console.wait_key();
  const char c = pending_.front();
  pending_.erase(0, 1);
  return c;
}

void CharReader::discard(frame::Console& console) {
  pending_.clear();
  console.discard_waiting_keys();
}

}  // namespace crossword

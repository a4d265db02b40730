// Lesson text records and the line list: reading 40-character records, filling
// the "&d" placeholders with subst(d) and folding lines to a pane width.
#pragma once

#include <string>
#include <vector>

#include "frame/block.h"
#include "frame/console.h"

namespace frame {

inline constexpr int record_length = 40;

// True for the characters wrap_lines treats as blanks: the space and every
// code above 228 (the colour codes among them).
bool is_blank(char c);

// The module's own line list: elements 0 to capacity, with its count kept in
// line_count of the block's lower area. Going past the capacity is a fault.
class LineList {
 public:
  LineList(Block& block, int capacity);
  std::string& operator[](int i);
  const std::string& operator[](int i) const;
  int count() const;
  void set_count(int count);
  int capacity() const { return capacity_; }
  Block& block() { return block_; }
  const Block& block() const { return block_; }

 private:
  void check(int i) const;
  Block& block_;
  int capacity_ = 0;
  std::vector<std::string> lines_;
};

// Fills the placeholders of lines 1 to line_count and folds them to width
// characters, continuation text starting at column indent; indent 0 leaves the
// lines as they are.
void wrap_lines(LineList& lines, int indent, int width);

// The substitution step of wrap_lines on one text.
std::string fill_placeholders(const Block& block, std::string line);

}  // namespace frame

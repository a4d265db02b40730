// The lesson text of the matching exercise: the answer key records from
// first_record + 2 up to the first ">" record, then the item records from that
// record to last_record, split into column A and column B (the second ">"
// record starts column B) and into items (blank records end an item).
#pragma once

#include <array>
#include <functional>
#include <string>

#include "answer_key.h"

namespace matching {

inline constexpr int max_lines = 100;
inline constexpr int max_items = 14;
inline constexpr int column_a = 1;
inline constexpr int column_b = 2;

struct ItemTable {
  // item_line(k), k = 1 to max_lines: the text field of the k-th item record.
  std::array<std::string, max_lines + 1> line{};
  // item_start(c, p): the first line of item p of column c; entry n + 1 is the
  // line after the column's last line.
  std::array<std::array<int, max_items + 2>, 3> start{};
  std::array<int, 3> first_line{};
  std::array<int, 3> last_line{};
  int count = 0;  // n: items of column B, and questions
};

struct MatchingText {
  AnswerKey key;
  ItemTable items;
};

// Record n of the lesson text file, 40 characters.
using RecordReader = std::function<std::string(int)>;

// Characters 2 to 37 of a record with every code above 128 made a blank.
std::string clean_text(const std::string& record);

// Reads the answer key and the items; lesson data past the tables (more than
// 100 item lines, 14 items in a column, 10 key pairs or questions) is a fault.
MatchingText read_matching_text(const RecordReader& read_record, int first_record, int last_record);

}  // namespace matching

// The answer key of the matching exercise: pairs "a-b" separated by ",", pair
// q saying that column A item a matches column B item b.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace matching {

inline constexpr int max_pairs = 10;

struct AnswerKey {
  // pair[q][1] = a, pair[q][2] = b, for q = 1 to max_pairs.
  std::array<std::array<double, 3>, max_pairs + 1> pair{};
  double column_a(int q) const;
  double column_b(int q) const;
};

// Scans the key text (the key records joined, with the closing "," added):
// each "-" ends the first number of the current pair, each "," its second
// number and the pair. Pieces are read as numbers, blanks around them ignored.
// A pair past max_pairs is a fault.
AnswerKey parse_answer_key(std::string_view key_text);

}  // namespace matching

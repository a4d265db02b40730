/*
 * Scans the key text once for "-" and "," and stores the number before each of them in the pair
 * counted by q. Stores and lookups go through pair_index, which faults on a pair outside 1 to
 * max_pairs.
 */
#include "answer_key.h"

#include "frame/basic.h"
#include "frame/fault.h"

namespace matching {
namespace {

std::size_t pair_index(int q) {
  if (q < 1 || q > max_pairs)
    frame::fault("answer key: pair " + std::to_string(q) + " is beyond the " +
                 std::to_string(max_pairs) + " pairs the key holds");
  // Element 0 stays unused, so pair numbers serve directly as indexes.
  return static_cast<std::size_t>(q);
}

}  // namespace

double AnswerKey::column_a(int q) const {
  return pair[pair_index(q)][1];
}
double AnswerKey::column_b(int q) const {
  return pair[pair_index(q)][2];
}

AnswerKey parse_answer_key(std::string_view key_text) {
  AnswerKey key;
  std::size_t piece = 0;
  int q = 1;
  for (std::size_t i = 0; i < key_text.size(); ++i) {
    const char c = key_text[i];
    if (c != '-' && c != ',') continue;
    const std::string_view text = key_text.substr(piece, i - piece);
    piece = i + 1;
    // A comma after the last pair leaves a blank piece: nothing to store,
    // even when the key is full.
    if (q > max_pairs && text.find_first_not_of(' ') == std::string_view::npos) {
      if (c == ',') ++q;
      continue;
    }
    const double number = frame::val(text);
    if (c == '-') {
      key.pair[pair_index(q)][1] = number;
    } else {
      key.pair[pair_index(q)][2] = number;
      ++q;
    }
  }
  // Text after the last separator is never stored, so the caller has to close the key with a
  // comma.
  return key;
}

}  // namespace matching

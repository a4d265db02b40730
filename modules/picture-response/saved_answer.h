// A saved answer shown back in a balloon: folded into lines of at most 30
// characters, broken after the last blank that keeps a line within 30.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace picture_response {

inline constexpr int saved_answer_width = 30;

// The lines of the answer; a line with no blank among its first 30
// characters is cut hard after the 30th.
std::vector<std::string> fold_saved_answer(std::string_view answer);

}  // namespace picture_response

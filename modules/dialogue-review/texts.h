// The fixed texts of the dialogue review.
#pragma once

#include <string_view>

namespace dialogue_review::texts {

// What the learner may type on the rewrite page: letters and the space,
// digits, punctuation.
inline constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ";
inline constexpr std::string_view digits = "0123456789";
inline constexpr std::string_view punctuation = "\"!@#$%^&*()-+={[}]:;'~`|\\<,>.?/";

inline constexpr std::string_view customer_said = "Customer said: ";
inline constexpr std::string_view you_responded = "You responded: ";
inline constexpr std::string_view program_guide = "Record this information in your Program Guide.";
inline constexpr std::string_view quiz_heading =
    "Your answers are on the right; the correct answers are on the left.";

// Box characters of code page 437.
inline constexpr char top_left = '\xDA';
inline constexpr char top_right = '\xBF';
inline constexpr char bottom_left = '\xC0';
inline constexpr char bottom_right = '\xD9';
inline constexpr char horizontal = '\xC4';
inline constexpr char vertical = '\xB3';
inline constexpr char double_top = '\xD2';
inline constexpr char double_vertical = '\xBA';
inline constexpr char double_bottom = '\xD0';

}  // namespace dialogue_review::texts

// The text layout of the report, without a console: the cover page lines, the
// star lines and separator, item prefixes, and the folding of an answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace report {

// Width of the two text fields of the cover page, between its frame stars.
inline constexpr int field_width = 45;
// An answer is folded to lines of at most this many characters.
inline constexpr int answer_width = 50;
// Every printed or shown line is cut to this many characters.
inline constexpr int line_cut = 75;
// Lines the line list holds (elements 1 to 85).
inline constexpr int line_capacity = 85;

// "* * * ... *": `stars` asterisks with one blank between two of them.
std::string star_line(int stars);

// The line between two answer sections: 3 blanks and 60 hyphens.
std::string section_separator();

// A field of 45 blanks with `text` written into it, centred: it starts at
// position (45 - length) / 2 rounded half up, at least position 1; what
// would fall past position 45 is dropped.
std::string centred(std::string_view text);

// The twelve framed lines of the cover page, each with its 16-blank margin.
std::vector<std::string> cover_lines(std::string_view name, std::string_view line_text);

// The prefix of a line: " 1.  " for a numbered item, five blanks otherwise.
std::string item_prefix(int item);
std::string plain_prefix();

// The text without the spaces at its end.
std::string trim_end(std::string_view text);

// The answer block: "You responded:" and the answer folded at a blank at or
// before position 50 (the blank stays at the end of its line), every line
// behind five blanks. A run of more than 50 characters without a blank is cut
// after position 50.
std::vector<std::string> answer_lines(std::string_view answer);

// The line cut to its first 75 characters.
std::string cut_line(std::string_view line);

}  // namespace report

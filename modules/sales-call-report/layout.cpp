/*
 * Builds the report's text as plain strings; results depend on the arguments alone. The cover page
 * stacks framed fields, with centred placing the variable texts, and answer_lines folds an answer
 * by splitting the last line of a growing vector until it fits. The widths are shared through
 * layout.h.
 */
#include "layout.h"

#include <cmath>

namespace report {

namespace {

constexpr std::string_view margin = "                ";  // 16 blanks
constexpr std::string_view five_blanks = "     ";

std::string framed(std::string_view field) {
  return std::string(margin) + "*" + std::string(field) + "*";
}

}  // namespace

std::string star_line(int stars) {
  std::string line = stars > 0 ? "*" : "";
  for (int i = 1; i < stars; ++i) line += " *";
  return line;
}

std::string section_separator() {
  return "   " + std::string(60, '-');
}

std::string centred(std::string_view text) {
  std::string field(field_width, ' ');
  const auto length = static_cast<int>(text.size());
  // Half up: a text of even length sits one column right of the middle
  // rather than jumping from side to side with its length.
  int start = static_cast<int>(std::floor((field_width - length) * 0.5 + 0.5));
  // Longer texts would start in front of the field: 50 characters give floor(-2.5 + 0.5) = -2.
  if (start < 1) start = 1;
  for (int i = 0; i < length && start + i <= field_width; ++i)
    field[static_cast<std::size_t>(start - 1 + i)] = text[static_cast<std::size_t>(i)];
  return field;
}

std::vector<std::string> cover_lines(std::string_view name, std::string_view line_text) {
  const std::string stars = std::string(margin) + star_line(24);
  const std::string empty = framed(std::string(field_width, ' '));
  return {stars,
          empty,
          empty,
          framed("      CONDUCTING THE SALES CALL REPORT       "),
          empty,
          empty,
          framed(centred(name)),
          empty,
          framed(centred(line_text)),
          empty,
          empty,
          stars};
}

std::string item_prefix(int item) {
  return " " + std::to_string(item) + ".  ";
}

std::string plain_prefix() {
  return std::string(five_blanks);
}

std::string trim_end(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::vector<std::string> answer_lines(std::string_view answer) {
  std::vector<std::string> lines{"You responded:", std::string(answer)};
  // Keep is at least 1 even for a blank in front, so each remainder is shorter and the loop ends.
  while (lines.back().size() > static_cast<std::size_t>(answer_width)) {
    std::string& last = lines.back();
    // The nearest blank at or before position 50; none: a hard cut there.
    const auto blank = last.find_last_of(' ', answer_width - 1);
    const std::size_t keep = blank == std::string::npos ? answer_width : blank + 1;
    // Copied before resize drops these characters; push_back comes last because it may reallocate
    // and leave the reference to the old last line dangling.
    std::string rest = last.substr(keep);
    last.resize(keep);
    lines.push_back(std::move(rest));
  }
  // Indenting after the fold keeps the five blanks out of the 50, so a finished line can have 55
  // characters.
  for (auto& line : lines) line.insert(0, five_blanks);
  return lines;
}

std::string cut_line(std::string_view line) {
  return std::string(line.substr(0, static_cast<std::size_t>(line_cut)));
}

}  // namespace report

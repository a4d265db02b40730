// `course help program [NAME]`: the reference page of a lesson program, or
// the list of the programs that have one.
#include <algorithm>
#include <iostream>
#include <string>

#include "tools/commands.h"
#include "tools/program_pages.h"

namespace tools {

// Names are compared exactly, capitals included. The view refers to the page's own text, so it is
// valid only as long as that text is.
std::optional<std::string_view> program_page(std::string_view name) {
  for (const ProgramPage& page : program_pages())
    if (page.name == name) return page.text;
  return std::nullopt;
}

// Takes what follows the closing backquote, colon and blank of the first line: in "# `abc`: Text"
// the mark is found at 6, and 6 + 3 is where Text begins. A heading without the mark gives an
// empty summary.
std::string_view program_summary(std::string_view page) {
  const std::string_view first_line = page.substr(0, page.find('\n'));
  const std::size_t colon = first_line.find("`: ");
  if (colon == std::string_view::npos) return {};
  return first_line.substr(colon + 3);
}

namespace {

// A summary folded at blanks to end within 79 columns, starting at column
// `indent`; its further lines start there too.
std::string folded(std::string_view text, std::size_t indent) {
  constexpr std::size_t width = 79;
  std::string out;
  std::size_t column = indent;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    // The 1 is the blank before the word: at column 77 a one-letter word ends at 79 and stays, a
    // two-letter word folds. A word at the indent is placed however long it is, so no line is left
    // empty.
    if (column > indent && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
  }
  return out;
}

}  // namespace

int help_program(Args args) {
  const std::vector<std::string> names = read_words(args);
  if (names.size() > 1) usage_error("too many arguments");
  if (names.empty()) {
    std::size_t widest = 0;
    for (const ProgramPage& page : program_pages()) widest = std::max(widest, page.name.size());
    std::cout << "The lesson programs; `course help program NAME` prints the reference of one:\n\n";
    // Two blanks lead and at least two follow the name: with a widest name of 10, a name of 4 gets
    // 8 blanks, and summaries start at column 14, the indent passed to folded.
    for (const ProgramPage& page : program_pages())
      std::cout << "  " << page.name << std::string(widest + 2 - page.name.size(), ' ')
                << folded(program_summary(page.text), widest + 4) << '\n';
    return exit_ok;
  }
  const std::optional<std::string_view> page = program_page(names[0]);
  if (!page)
    throw CommandError(
        exit_usage, "no program is named \"" + names[0] + "\" (`course help program` lists them)");
  std::cout << *page;
  return exit_ok;
}

}  // namespace tools

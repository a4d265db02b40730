// The reference pages of the lesson programs (docs/programs/NAME.md),
// compiled into `course` so that `course help program NAME` needs no files
// beside it.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace tools {

struct ProgramPage {
  std::string_view name;  // the program's name, as its page is named
  std::string_view text;  // the page's Markdown, byte for byte
};

// Every page, by name in alphabetical order.
std::span<const ProgramPage> program_pages();
// The page of `name`; nullopt when no program has that name.
std::optional<std::string_view> program_page(std::string_view name);
// What the page's heading says of the program: the text after the name in
// "# `NAME`: WHAT".
std::string_view program_summary(std::string_view page);

}  // namespace tools

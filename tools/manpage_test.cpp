// The manual page course(1) as the build writes it: its sections, its date,
// rendered by man without a warning and within 80 columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>

#include "testsupport/course.h"

namespace {

using namespace testsupport;

std::filesystem::path page() {
  return bin_dir().parent_path() / "man" / "course.1.gz";
}

// Runs a shell command; its standard output and standard error.
std::pair<std::string, std::string> shell(const std::string& command) {
  Scratch scratch;
  const std::string out = scratch.path("out").string();
  const std::string err = scratch.path("err").string();
  const std::string line = command + " > " + out + " 2> " + err;
  EXPECT_EQ(std::system(line.c_str()), 0) << line;
  return {read_file(scratch.path("out")), read_file(scratch.path("err"))};
}

TEST(Manpage, HasEverySectionAndADate) {
  const std::string source = shell("zcat " + page().string()).first;
  // `.TH COURSE 1 "YYYY-MM-DD" "...`
  const std::string_view head = ".TH COURSE 1 \"";
  const std::string date = source.substr(std::min(source.size(), head.size()), 10);
  const bool dated =
      date.size() == 10 &&
      std::ranges::all_of(
          std::array{0, 1, 2, 3, 5, 6, 8, 9},
          [&](int i) {
            return std::isdigit(static_cast<unsigned char>(date[static_cast<std::size_t>(i)])) != 0;
          }) &&
      date[4] == '-' && date[7] == '-';
  EXPECT_TRUE(source.starts_with(head) && dated &&
              source.substr(head.size() + 10).starts_with("\" \""))
      << source.substr(0, 200);
  std::size_t at = 0;
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS",
                              "EXIT STATUS", "ENVIRONMENT", "FILES", "SEE ALSO"}) {
    const std::size_t found = source.find(std::string("\n.SH ") + section + "\n", at);
    EXPECT_NE(found, std::string::npos) << section << " missing or out of order";
    if (found != std::string::npos) at = found;
  }
  for (const char* command : {"session new", "run", "play", "serve", "learner", "help program"})
    EXPECT_NE(source.find(std::string(".SS \"course ") + command + "\""), std::string::npos)
        << command;
}

// man renders it as lintian checks it: no warning, and no line past 80
// columns at a width of 80.
TEST(Manpage, RendersWithoutWarningsWithin80Columns) {
  const auto [text, warnings] =
      shell("LC_ALL=C.UTF-8 MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -E UTF-8 -l -Tutf8 " +
            page().string() + " | col -bx");
  EXPECT_EQ(warnings, "");
  std::istringstream lines(text);
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    std::size_t columns = 0;  // UTF-8: a character a column
    for (const unsigned char c : line) columns += (c & 0xC0) != 0x80;
    EXPECT_LE(columns, 80u) << line;
  }
  EXPECT_GT(count, 500u);
  EXPECT_NE(text.find("EXIT STATUS"), std::string::npos);
}

}  // namespace

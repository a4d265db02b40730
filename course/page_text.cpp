/*
 * Turns the lines of a page into the lines shown on its screen. Placeholders are filled from the
 * block first and the result is folded afterwards, because only the filled text has its final
 * length.
 */
#include "course/page_text.h"

#include "frame/lesson_text.h"

namespace controller {

namespace {

std::string trim_end(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Folds a line at its last blank within `width` (or at `width` when it has
// none); continuation lines start with one blank.
void fold(std::string line, std::size_t width, std::vector<std::string>& out) {
  line = trim_end(std::move(line));
  while (line.size() > width) {
    // The search includes the position just past the width, so at width 5 "hello world" still
    // keeps "hello" whole.
    std::size_t cut = line.rfind(' ', width);
    std::string rest;
    // A continuation line has its added blank at position 0. Cutting there would rebuild the same
    // line and never end, so such a line is split at the width, which must be at least 2 to make
    // progress.
    if (cut == std::string::npos || cut <= 1) {
      rest = line.substr(width);
      line.resize(width);
    } else {
      rest = line.substr(cut + 1);
      line.resize(cut);
    }
    out.push_back(trim_end(line));
    const std::size_t start = rest.find_first_not_of(' ');
    line = start == std::string::npos ? std::string() : " " + rest.substr(start);
    if (line.empty()) return;
  }
  // An empty line also arrives here and stays as an empty line.
  out.push_back(line);
}

}  // namespace

int page_columns(const Page& page) {
  return page.screen == Screen::text80 ? 80 : 40;
}

std::vector<std::string> fold_lines(const std::vector<std::string>& lines, int width) {
  std::vector<std::string> out;
  for (const std::string& line : lines) fold(line, static_cast<std::size_t>(width), out);
  return out;
}

std::vector<std::string> page_lines(const frame::Block& block, const Page& page) {
  std::vector<std::string> filled;
  for (const std::string& line : page.lines)
    filled.push_back(frame::fill_placeholders(block, line));
  // Two columns of the screen stay free: the text folds at 38 or 78.
  return fold_lines(filled, page_columns(page) - 2);
}

}  // namespace controller

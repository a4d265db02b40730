/*
 * Lays printed bytes out as pages by moving a print position over a grid, one byte at a time.
 * Controls move the position, other bytes are put at it, and a page is handed over at a form feed,
 * when its last line is left, or at the end.
 */
#include "tools/print/page_layout.h"

#include "tools/print/printed_text.h"

namespace print {

namespace {

class Layout {
 public:
  void take(char c) {
    switch (c) {
      case '\f':
        end_page();
        return;
      case '\r':
        touched_ = true;
        column_ = 0;
        return;
      case '\n':
        touched_ = true;
        next_line();
        return;
      default:
        // Wrapping waits for the next character, so 80 characters and a line end make one line,
        // while 85 make lines of 80 and 5.
        if (column_ == page_columns) next_line();
        put(printed_character(static_cast<std::uint8_t>(c)));
    }
  }

  std::vector<Page> finish() {
    end_page();
    return std::move(pages_);
  }

 private:
  void put(char32_t c) {
    touched_ = true;
    auto& lines = page_.lines;
    if (lines.size() <= static_cast<std::size_t>(line_)) lines.resize(line_ + 1);
    std::u32string& line = lines[static_cast<std::size_t>(line_)];
    const auto at = static_cast<std::size_t>(column_);
    if (line.size() <= at) line.resize(at + 1, U' ');
    // Printing over a character (after a CR) keeps it where a blank comes.
    if (c != U' ') line[at] = c;
    ++column_;
  }

  void next_line() {
    column_ = 0;
    if (++line_ == page_lines) end_page();
  }

  void end_page() {
    // After 66 line ends the page is already stored, so a form feed that follows adds none.
    if (touched_) pages_.push_back(std::move(page_));
    page_ = Page{};
    touched_ = false;
    line_ = 0;
    column_ = 0;
  }

  std::vector<Page> pages_;
  Page page_;
  bool touched_ = false;
  int line_ = 0;
  int column_ = 0;
};

}  // namespace

std::vector<Page> lay_out_pages(std::string_view bytes) {
  Layout layout;
  for (const char c : bytes) layout.take(c);
  return layout.finish();
}

}  // namespace print

// The printed bytes as pages: 80 columns and 66 lines a page, as on the
// continuous paper the report was written for. CR goes back to column 1, LF
// to the start of the next line, a form feed starts a new page; a line that
// reaches column 80 goes on on the next one, and a page that is full goes on
// on the next page. A page on which nothing was printed (between two form
// feeds, or before the first) is no page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace print {

inline constexpr int page_columns = 80;
inline constexpr int page_lines = 66;

struct Page {
  std::vector<std::u32string> lines;  // at most page_lines, each at most page_columns
};

std::vector<Page> lay_out_pages(std::string_view bytes);

}  // namespace print

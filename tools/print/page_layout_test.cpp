// The printed bytes as pages and as spooler text.
#include "tools/print/page_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/print/printed_text.h"

namespace {

using print::lay_out_pages;
using print::Page;

std::vector<std::u32string> lines(const Page& page) {
  return page.lines;
}

TEST(PageLayout, FormFeedsLinesAndColumns) {
  struct Case {
    std::string bytes;
    std::vector<std::vector<std::u32string>> pages;
  };
  const std::vector<Case> cases{
      // A form feed before anything else and one at the end make no pages.
      {"\fcover\r\n\f\fbody\r\n\f", {{U"cover"}, {U"body"}}},
      {"", {}},
      {"\f\f", {}},
      // Blank lines are printing: a page of them is a page.
      {"\r\n\r\n\f", {{}}},
      {"a\r\n\r\nb", {{U"a", U"", U"b"}}},
      // A lone LF starts the next line at column 1 too; CR prints over.
      {"ab\ncd", {{U"ab", U"cd"}}},
      {"abc\r_ _", {{U"_b_"}}},
      // Code page 437 as the screen shows it; code 0 is a blank.
      {std::string("\xDA\xC4\xBF \x82\x01", 6) + std::string(1, '\0') + "x", {{U"┌─┐ é☺ x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::vector<Page> pages = lay_out_pages(c.bytes);
    ASSERT_EQ(pages.size(), c.pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(lines(pages[i]), c.pages[i]);
  }
}

TEST(PageLayout, LongLinesAndFullPagesGoOn) {
  const std::vector<Page> wrapped = lay_out_pages(std::string(85, 'x'));
  ASSERT_EQ(wrapped.size(), 1u);
  EXPECT_EQ(wrapped[0].lines, (std::vector<std::u32string>{std::u32string(80, U'x'), U"xxxxx"}));
  // Exactly 80 characters and a line end: one line, no empty one after it.
  EXPECT_EQ(lay_out_pages(std::string(80, 'y') + "\r\nz")[0].lines.size(), 2u);

  std::string bytes;
  for (int i = 1; i <= 70; ++i) bytes += std::to_string(i) + "\r\n";
  const std::vector<Page> pages = lay_out_pages(bytes + "\f");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].lines.size(), 66u);
  EXPECT_EQ(pages[0].lines[65], U"66");
  EXPECT_EQ(pages[1].lines.front(), U"67");
  // A page filled to its last line and a form feed: no empty page after it.
  std::string full;
  for (int i = 0; i < 66; ++i) full += "x\r\n";
  EXPECT_EQ(lay_out_pages(full + "\f" + "next").size(), 2u);
}

TEST(SpoolerText, ControlsStayAndTheRestIsUtf8) {
  EXPECT_EQ(print::spooler_text(std::string("A\r\n\f\xC9\xCD\xBB \x82\x01\x09", 11)),
            "A\r\n\f╔═╗ é☺○");
}

}  // namespace

// The document made with the page setting's glyphs loaded ahead, while the
// program prints, against the one made with nothing loaded: the same bytes.
#include "tools/print/pdf_document.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "testsupport/course.h"
#include "tools/print/page_layout.h"
#include "tools/print/pdf_font.h"

namespace {

// The document without the moment it was made.
std::string timeless(std::string pdf) {
  return std::regex_replace(pdf, std::regex(R"(/CreationDate \([^)]*\))"), "");
}

TEST(PdfDocument, GlyphsLoadedAheadMakeTheSameDocument) {
  testsupport::Scratch scratch;
  const print::PdfFont font;
  // Box characters, accents and the blank, over two pages.
  std::string bytes = "\xC9\xCD\xBB Caf\x82 r\x82sum\x82\r\n\xBA  \xBA\r\n\xC8\xCD\xBC\f";
  for (int i = 0; i < 70; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  const std::vector<print::Page> pages = print::lay_out_pages(bytes);

  const print::PageSetting fresh(font);
  print::write_pdf(pages, scratch.path("fresh.pdf"), "report.pdf", fresh);

  print::PageSetting ahead(font);
  int steps = 0;
  while (ahead.load_more()) ASSERT_LT(++steps, 1000) << "the glyphs never finish loading";
  EXPECT_FALSE(ahead.load_more());
  EXPECT_EQ(ahead.size(), fresh.size());
  EXPECT_EQ(ahead.advance(), fresh.advance());
  print::write_pdf(pages, scratch.path("ahead.pdf"), "report.pdf", ahead);

  const std::string made = scratch.read("fresh.pdf");
  ASSERT_TRUE(made.starts_with("%PDF-"));
  EXPECT_EQ(timeless(scratch.read("ahead.pdf")), timeless(made));
}

}  // namespace

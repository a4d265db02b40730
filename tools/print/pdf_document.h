// Pages as a PDF document: the characters in a monospaced font (PdfFont), 80
// columns and 66 lines a page on A4 (or US Letter where /etc/papersize says
// "letter"), lines set as tall as the font, so that box-drawing characters
// join from line to line.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/print/page_layout.h"
#include "tools/print/pdf_font.h"

namespace print {

// How the pages are set, whatever their text: the paper, the font's size
// and place on it, and the font at that size with its glyphs loaded. The
// helper makes it while the program still prints, so that the end of a job
// only draws the pages and writes them.
class PageSetting {
 public:
  explicit PageSetting(const PdfFont& font);
  ~PageSetting();
  PageSetting(const PageSetting&) = delete;
  PageSetting& operator=(const PageSetting&) = delete;

  // Loads the next few glyphs a report may use (the printable characters
  // first); false once every character of code page 437 is loaded. A glyph
  // not loaded yet is loaded when a page needs it.
  bool load_more();

  const PdfFont& font() const { return font_; }
  double paper_width() const { return paper_width_; }
  double paper_height() const { return paper_height_; }
  double size() const { return size_; }
  double advance() const { return advance_; }
  double left() const { return left_; }
  double first_baseline() const { return first_baseline_; }
  double leading() const { return leading_; }

 private:
  const PdfFont& font_;
  double paper_width_ = 0;
  double paper_height_ = 0;
  double size_ = 0;
  double advance_ = 0;
  double left_ = 0;
  double first_baseline_ = 0;
  double leading_ = 0;
  // The font at its size, as a PDF page sets it: held, so that the pages
  // find it, glyphs and all, in cairo's cache of scaled fonts.
  cairo_scaled_font_t* scaled_ = nullptr;
  std::size_t loaded_ = 0;  // characters of the loading order done
};

// Writes the document to `path` as a whole (a temporary file beside it,
// renamed over it), created as the umask allows. A failure throws
// PrintFailure (27 for a full disk, 25 otherwise) and leaves `path` as it was.
void write_pdf(const std::vector<Page>& pages, const std::filesystem::path& path,
               const std::string& title, const PageSetting& setting);

}  // namespace print

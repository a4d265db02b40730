// Pages as a PDF document: the characters in a monospaced font (PdfFont), 80
// columns and 66 lines a page on A4 (or US Letter where /etc/papersize says
// "letter"), lines set as tall as the font, so that box-drawing characters
// join from line to line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/print/page_layout.h"
#include "tools/print/pdf_font.h"

namespace print {

// Writes the document to `path` as a whole (a temporary file beside it,
// renamed over it), created as the umask allows. A failure throws
// PrintFailure (27 for a full disk, 25 otherwise) and leaves `path` as it was.
void write_pdf(const std::vector<Page>& pages, const std::filesystem::path& path,
               const std::string& title, const PdfFont& font);

}  // namespace print

// The monospaced font of the PDF, DejaVu Sans Mono: read straight from its
// file, named when the helper is built (or by COURSE_PRINT_FONT in the
// environment), so that laying out a document costs no font discovery. When
// that file cannot be read the printer is unavailable (code 68, the reason
// naming the package of the font): no other font stands in. A build that
// found no file takes the face fontconfig finds by the family name.
#pragma once

#include <cairo.h>

namespace print {

class PdfFont {
 public:
  PdfFont();
  ~PdfFont();
  PdfFont(const PdfFont&) = delete;
  PdfFont& operator=(const PdfFont&) = delete;

  // The font the characters are set in.
  cairo_font_face_t* face() const { return face_; }

 private:
  cairo_font_face_t* face_ = nullptr;
};

}  // namespace print

#include "tools/print/pdf_font.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

namespace print {

namespace {

constexpr const char* font_family = "DejaVu Sans Mono";
constexpr const char* font_file = COURSE_PRINT_FONT;

// A face of its own FreeType library: the two go together, when cairo lets
// go of the font face (which may be after the last document).
struct FreeTypeFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeTypeFace() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

void release(void* face) {
  delete static_cast<FreeTypeFace*>(face);
}

// cairo tells its user data apart by the address of a key.
const cairo_user_data_key_t face_key{};

cairo_font_face_t* face_from_file(const char* path) {
  if (*path == '\0') return nullptr;
  auto font = std::make_unique<FreeTypeFace>();
  if (FT_Init_FreeType(&font->library) != 0 ||
      FT_New_Face(font->library, path, 0, &font->face) != 0)
    return nullptr;
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(font->face, 0);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(face, &face_key, font.get(), release) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    return nullptr;
  }
  font.release();  // cairo's now
  return face;
}

}  // namespace

PdfFont::PdfFont() : face_(face_from_file(font_file)) {
  if (face_ == nullptr)
    face_ =
        cairo_toy_font_face_create(font_family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
}

PdfFont::~PdfFont() {
  cairo_font_face_destroy(face_);
}

}  // namespace print

#include "tools/print/pdf_font.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <memory>
#include <string>

#include "tools/print/print_failure.h"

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

// The font file: COURSE_PRINT_FONT of the environment, else the one named
// at build time.
std::string font_path() {
  if (const char* given = std::getenv("COURSE_PRINT_FONT"); given && *given) return given;
  return font_file;
}

}  // namespace

PdfFont::PdfFont() {
  const std::string path = font_path();
  // Without the file the build named, another font would set the report in
  // glyphs whose text cannot be read back: a printer that is not there.
  if (!path.empty()) {
    face_ = face_from_file(path.c_str());
    if (face_ == nullptr)
      throw PrintFailure(device_unavailable, "the report's font " + std::string(font_family) +
                                                 " cannot be read from " + path +
                                                 ": install the package fonts-dejavu-core");
    return;
  }
  face_ =
      cairo_toy_font_face_create(font_family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
}

PdfFont::~PdfFont() {
  cairo_font_face_destroy(face_);
}

}  // namespace print

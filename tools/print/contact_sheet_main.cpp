// course-contact-sheet OUT.pdf TITLE SHEET: the contact sheet of `course
// storyboard`. SHEET holds one screen a line, "PNG<TAB>CAPTION"; each screen
// gets a landscape A4 page of its own, the picture as large as fits above
// its caption, the title at the top.
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr double page_width = 842;  // A4 landscape, in points
constexpr double page_height = 595;
constexpr double margin = 36;

int fail(const std::string& message) {
  std::fprintf(stderr, "course-contact-sheet: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: course-contact-sheet OUT.pdf TITLE SHEET");
  std::ifstream sheet(argv[3]);
  if (!sheet) return fail(std::string("cannot read ") + argv[3]);
  cairo_surface_t* pdf = cairo_pdf_surface_create(argv[1], page_width, page_height);
  cairo_t* cr = cairo_create(pdf);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  int pages = 0;
  std::string problem;
  for (std::string line; problem.empty() && std::getline(sheet, line);) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string png = line.substr(0, tab);
    const std::string caption = line.substr(tab + 1);
    cairo_surface_t* screen = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(screen) != CAIRO_STATUS_SUCCESS) {
      problem = "cannot read " + png;
      cairo_surface_destroy(screen);
      break;
    }
    const double width = cairo_image_surface_get_width(screen);
    const double height = cairo_image_surface_get_height(screen);
    const double room_height = page_height - 2 * margin - 60;
    const double scale = std::min((page_width - 2 * margin) / width, room_height / height);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 11);
    cairo_move_to(cr, margin, margin);
    cairo_show_text(cr, argv[2]);
    cairo_save(cr);
    const double left = (page_width - width * scale) / 2;
    cairo_translate(cr, left, margin + 16);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, screen, 0, 0);
    // Pixels stay sharp: each is a square of the screen.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(screen);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 13);
    cairo_move_to(cr, left, margin + 16 + height * scale + 24);
    cairo_show_text(cr, caption.c_str());
    cairo_show_page(cr);
    ++pages;
  }
  cairo_destroy(cr);
  cairo_surface_finish(pdf);
  if (problem.empty() && cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS)
    problem = std::string("cannot write ") + argv[1] + ": " +
              cairo_status_to_string(cairo_surface_status(pdf));
  cairo_surface_destroy(pdf);
  if (!problem.empty()) {
    std::remove(argv[1]);
    return fail(problem);
  }
  if (pages == 0) {
    std::remove(argv[1]);
    return fail("no screen to lay out");
  }
  return 0;
}

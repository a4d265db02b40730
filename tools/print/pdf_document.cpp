#include "tools/print/pdf_document.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "platform/cp437.h"
#include "tools/print/print_failure.h"

namespace print {

namespace {

constexpr double margin = 36;  // points: half an inch at top and bottom

struct PaperSize {
  double width = 0;
  double height = 0;
};

PaperSize paper_size() {
  std::ifstream configured("/etc/papersize");
  std::string name;
  while (configured >> name) {
    if (name.starts_with('#')) {
      std::getline(configured, name);
      continue;
    }
    if (name == "letter") return {612, 792};
    break;
  }
  return {595.276, 841.89};  // A4
}

// The document's bytes go to a file descriptor, gathered into writes of
// about `chunk` bytes (cairo hands them over a few bytes at a time); the
// first failed write is kept with its errno, so that a full disk can be told
// from other faults.
struct Output {
  static constexpr std::size_t chunk = 64 * 1024;
  int fd = -1;
  int error = 0;
  std::string pending;

  void flush() {
    std::size_t done = 0;
    while (done < pending.size() && error == 0) {
      const ssize_t n = ::write(fd, pending.data() + done, pending.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    pending.clear();
  }
};

cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
  auto& out = *static_cast<Output*>(closure);
  out.pending.append(reinterpret_cast<const char*>(data), length);
  if (out.pending.size() >= Output::chunk) out.flush();
  return out.error == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

std::string random_suffix() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> digit(0, 35);
  std::string out;
  for (int i = 0; i < 12; ++i) out += "0123456789abcdefghijklmnopqrstuvwxyz"[digit(device)];
  return out;
}

std::string utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) platform::append_utf8(out, c);
  return out;
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};

// One line of text from column 1 at `left`, each character in its own
// column, set as one run of glyphs with the blanks left out: one drawing
// operation a line, not one a word.
void show_line(cairo_t* cr, const std::u32string& line, double left, double advance,
               double baseline) {
  const std::string text = utf8(line);
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  const cairo_status_t status = cairo_scaled_font_text_to_glyphs(
      cairo_get_scaled_font(cr), 0, 0, text.data(), static_cast<int>(text.size()), &glyphs, &count,
      nullptr, nullptr, nullptr);
  if (status != CAIRO_STATUS_SUCCESS || static_cast<std::size_t>(count) != line.size()) {
    // A glyph a character is what a monospaced font gives; else the line as text.
    cairo_glyph_free(glyphs);
    cairo_move_to(cr, left, baseline);
    cairo_show_text(cr, text.c_str());
    return;
  }
  std::vector<cairo_glyph_t> shown;
  shown.reserve(line.size());
  for (std::size_t at = 0; at < line.size(); ++at)
    if (line[at] != U' ')
      shown.push_back({glyphs[at].index, left + static_cast<double>(at) * advance, baseline});
  cairo_glyph_free(glyphs);
  cairo_show_glyphs(cr, shown.data(), static_cast<int>(shown.size()));
}

void draw_pages(cairo_surface_t* surface, const std::vector<Page>& pages, PaperSize paper,
                const PdfFont& font) {
  const std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface));
  cairo_t* cr = context.get();
  cairo_set_font_face(cr, font.face());
  // The font's own line height fills a line: box characters meet.
  cairo_set_font_size(cr, 1);
  cairo_font_extents_t unit{};
  cairo_font_extents(cr, &unit);
  cairo_text_extents_t cell{};
  cairo_text_extents(cr, "M", &cell);
  const double leading = (paper.height - 2 * margin) / page_lines;
  double size = leading / (unit.ascent + unit.descent);
  // A font wider than the page gets smaller; the lines stay where they are.
  const double widest = (paper.width - 2 * margin) / (page_columns * cell.x_advance);
  if (size > widest) size = widest;
  cairo_set_font_size(cr, size);
  const double advance = cell.x_advance * size;
  const double left = (paper.width - page_columns * advance) / 2;
  const double first_baseline =
      margin + (leading - (unit.ascent + unit.descent) * size) / 2 + unit.ascent * size;
  for (const Page& page : pages) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (std::size_t row = 0; row < page.lines.size(); ++row)
      show_line(cr, page.lines[row], left, advance,
                first_baseline + static_cast<double>(row) * leading);
    cairo_show_page(cr);
  }
}

}  // namespace

void write_pdf(const std::vector<Page>& pages, const std::filesystem::path& path,
               const std::string& title, const PdfFont& font) {
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::filesystem::path temporary;
  Output out;
  for (int attempt = 0; attempt < 16 && out.fd < 0; ++attempt) {
    temporary = folder / ("." + path.filename().string() + ".tmp-" + random_suffix());
    out.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out.fd < 0 && errno != EEXIST) throw system_failure(path.string());
  }
  if (out.fd < 0) throw system_failure(path.string());
  const PaperSize paper = paper_size();
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  {
    const std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_pdf_surface_create_for_stream(write_to, &out, paper.width, paper.height));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "course");
    draw_pages(surface.get(), pages, paper, font);
    cairo_surface_finish(surface.get());
    status = cairo_surface_status(surface.get());
  }
  out.flush();
  const auto give_up = [&](const PrintFailure& failure) {
    ::close(out.fd);
    ::unlink(temporary.c_str());
    throw failure;
  };
  if (out.error != 0) {
    errno = out.error;
    give_up(system_failure(path.string()));
  }
  if (status != CAIRO_STATUS_SUCCESS)
    give_up(PrintFailure(device_fault, path.string() + ": " + cairo_status_to_string(status)));
  if (::fsync(out.fd) != 0) give_up(system_failure(path.string()));
  if (::close(out.fd) != 0) {
    out.fd = -1;
    ::unlink(temporary.c_str());
    throw system_failure(path.string());
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    throw system_failure(path.string());
  }
}

}  // namespace print

#include "frontends/terminal/image.h"

#include <chafa.h>

#include <array>
#include <string>

#include "frontends/terminal/cells.h"
#include "platform/render.h"

namespace frontends::terminal {

namespace {

constexpr int source_width = platform::graphics_width;
constexpr int source_height = image_rows * 8;  // 8 pixel rows a text row

// Keep the cursor before the image is drawn, and put it back after (DECSC,
// DECRC).
constexpr std::string_view save_cursor =
    "\x1b"
    "7";
constexpr std::string_view restore_cursor =
    "\x1b"
    "8";
// Every kitty image placement deleted and its data freed.
constexpr std::string_view kitty_delete = "\x1b_Ga=d,d=A\x1b\\";

std::vector<std::uint8_t> source_picture(const platform::Machine& machine) {
  std::array<platform::Rgb, 4> colours{};
  for (int c = 0; c < 4; ++c)
    colours[static_cast<std::size_t>(c)] = platform::graphics_colour(machine, c);
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(source_width * source_height * 3));
  for (std::size_t i = 0; i < static_cast<std::size_t>(source_width * source_height); ++i) {
    const platform::Rgb& colour = colours[machine.pixels[i] & 3];
    rgb.insert(rgb.end(), {colour.r, colour.g, colour.b});
  }
  return rgb;
}

// The bytes of a row of `width` RGB pixels handed to chafa: a whole number
// of 4-byte words, as chafa reads its rows (a row of 990 pixels, 2970 bytes,
// is read from 2972 on, and the picture leans).
int row_stride(int width) {
  return (width * 3 + 3) / 4 * 4;
}

// The picture at `width` x `height`, each pixel the nearest source pixel: the
// terminal gets sharp pixel edges, not a blur. Rows are row_stride(width) bytes.
std::vector<std::uint8_t> scaled(const std::vector<std::uint8_t>& rgb, int width, int height) {
  const std::size_t stride = static_cast<std::size_t>(row_stride(width));
  std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const int sy = y * source_height / height;
    std::size_t at = static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const int sx = x * source_width / width;
      const std::size_t from = static_cast<std::size_t>((sy * source_width + sx) * 3);
      out[at++] = rgb[from];
      out[at++] = rgb[from + 1];
      out[at++] = rgb[from + 2];
    }
  }
  return out;
}

}  // namespace

// Threads chafa may use to encode an image: a 640x384 picture is encoded in
// a few milliseconds by two; more only cost wake-ups.
constexpr int chafa_threads = 2;

struct ImageWriter::Chafa {
  ChafaTermInfo* info = nullptr;
  // One canvas, made again only when the size of a cell or the cells the
  // image covers change.
  ChafaCanvas* canvas = nullptr;
  CellSize canvas_cell{};
  int canvas_columns = 0;
  int canvas_rows = 0;
};

ImageWriter::ImageWriter(Pixels pixels) : pixels_(pixels), chafa_(std::make_unique<Chafa>()) {
  chafa_set_n_threads(chafa_threads);
  // The sequences of the terminal found, with chafa's general ones where it
  // has none (the protocol was asked for by name).
  ChafaTermDb* db = chafa_term_db_get_default();
  const Environment environment = process_environment();
  std::vector<gchar*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<gchar*>(entry.c_str()));
  envp.push_back(nullptr);
  chafa_->info = chafa_term_db_detect(db, envp.data());
  ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
  chafa_term_info_supplement(chafa_->info, fallback);
  chafa_term_info_unref(fallback);
}

ImageWriter::~ImageWriter() {
  if (chafa_->canvas) chafa_canvas_unref(chafa_->canvas);
  chafa_term_info_unref(chafa_->info);
}

std::string ImageWriter::update(const platform::Machine& machine, CellSize cell, bool again,
                                const ImagePlace& place) {
  std::vector<std::uint8_t> picture = source_picture(machine);
  if (!again && cell == shown_cell_ && place == shown_place_ && picture == shown_) return {};
  // A kitty image is sent at twice the screen's pixels a cell and scaled by
  // the terminal to the cells; a sixel image has the cells' own pixels.
  const CellSize size = pixels_ == Pixels::kitty ? CellSize{8, 16} : cell;
  const int width = place.columns * size.width;
  const int height = place.rows * size.height;
  const std::vector<std::uint8_t> pixels = scaled(picture, width, height);

  if (chafa_->canvas == nullptr || !(chafa_->canvas_cell == size) ||
      chafa_->canvas_columns != place.columns || chafa_->canvas_rows != place.rows) {
    if (chafa_->canvas) chafa_canvas_unref(chafa_->canvas);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_pixel_mode(
        config, pixels_ == Pixels::kitty ? CHAFA_PIXEL_MODE_KITTY : CHAFA_PIXEL_MODE_SIXELS);
    chafa_canvas_config_set_geometry(config, place.columns, place.rows);
    chafa_canvas_config_set_cell_geometry(config, size.width, size.height);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_->canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    chafa_->canvas_cell = size;
    chafa_->canvas_columns = place.columns;
    chafa_->canvas_rows = place.rows;
  }
  ChafaCanvas* canvas = chafa_->canvas;
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, pixels.data(), width, height,
                               row_stride(width));
  GString* printed = chafa_canvas_print(canvas, chafa_->info);
  std::string out(save_cursor);
  out += "\x1b[" + std::to_string(place.row) + ";" + std::to_string(place.column) + "H";
  if (pixels_ == Pixels::kitty) out.insert(0, kitty_delete);
  out.append(printed->str, printed->len);
  out += restore_cursor;
  g_string_free(printed, TRUE);

  shown_ = std::move(picture);
  shown_cell_ = cell;
  shown_place_ = place;
  return out;
}

std::string ImageWriter::remove() {
  const bool shown = !shown_.empty();
  shown_.clear();
  return shown && pixels_ == Pixels::kitty ? std::string(kitty_delete) : std::string();
}

}  // namespace frontends::terminal

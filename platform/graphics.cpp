/*
 * Draws points, lines, boxes, fills, pictures and characters into the machine's pixel array, one
 * byte a pixel with a colour from 0 to 3. Two further arrays record the character and colour last
 * printed in each 8x8 cell. The other drawing operations change pixels without updating those
 * records, so recognise_cell compares a record with the pixels before it reports the character.
 * Lines and boxes also move the last point, and an operation that passes its checks ends by
 * calling touch.
 */
#include "platform/graphics.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "frame/fault.h"
#include "platform/font.h"
#include "platform/screen.h"

namespace platform {

namespace {

constexpr int cell_size = 8;

bool on_screen(int x, int y) {
  return x >= 0 && x < graphics_width && y >= 0 && y < graphics_height;
}

// Row-major and unchecked: x = -1 would silently give the last pixel of the row above, so callers
// clip or validate first.
std::size_t pixel_index(int x, int y) {
  return static_cast<std::size_t>(y) * graphics_width + static_cast<std::size_t>(x);
}

// Keeps the low two bits, so any int becomes a valid pixel value: 5 becomes 1 and -1 becomes 3.
std::uint8_t colour_byte(int colour) {
  return static_cast<std::uint8_t>(colour & 3);
}

// Drops points off the screen without a fault, which is how lines and outlines get clipped.
void plot(Machine& machine, int x, int y, std::uint8_t colour) {
  if (on_screen(x, y)) machine.pixels[pixel_index(x, y)] = colour;
}

// The last point is kept in 16 bits, so a point beyond that range cannot be
// a line's end; it also bounds the work of drawing a clipped line.
void check_point(const char* operation, int x, int y) {
  constexpr int low = std::numeric_limits<std::int16_t>::min();
  constexpr int high = std::numeric_limits<std::int16_t>::max();
  if (x < low || x > high || y < low || y > high)
    frame::fault(std::string(operation) + ": the point (" + std::to_string(x) + "," +
                 std::to_string(y) + ") is outside -32768..32767");
}

// The casts lose nothing only because draw_line and draw_box run check_point on these coordinates
// first.
void set_last_point(Machine& machine, int x, int y) {
  machine.last_x = static_cast<std::int16_t>(x);
  machine.last_y = static_cast<std::int16_t>(y);
}

// Bresenham's line from (x1,y1) to (x2,y2), both ends included.
void line_pixels(Machine& machine, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  const int dx = x2 > x1 ? x2 - x1 : x1 - x2;
  const int dy = y2 > y1 ? y2 - y1 : y1 - y2;
  const int step_x = x1 < x2 ? 1 : -1;
  const int step_y = y1 < y2 ? 1 : -1;
  // The error weighs the steps still owed in x against those in y. From (0,0) to (3,1), dx is 3,
  // dy is 1 and error starts at 2; the loop plots (0,0), (1,0), (2,1) and (3,1). With ends held to
  // 16 bits, the doubled error stays well within an int.
  int error = dx - dy;
  int x = x1;
  int y = y1;
  for (;;) {
    plot(machine, x, y, colour);
    // Tested after plotting, so a line whose ends coincide still draws its one pixel.
    if (x == x2 && y == y2) break;
    // Taken once, before error changes, so that both tests judge the same position; when both
    // pass, the step is diagonal.
    const int twice = 2 * error;
    if (twice > -dy) {
      error -= dy;
      x += step_x;
    }
    if (twice < dx) {
      error += dx;
      y += step_y;
    }
  }
}

// Character cells are not clipped as points are: the callers index pixels and cell records
// directly, so a bad cell must fault here.
void check_cell(const char* operation, int row, int column) {
  if (row < 1 || row > text_rows || column < 1 || column > graphics_columns)
    frame::fault(std::string(operation) + ": row " + std::to_string(row) + ", column " +
                 std::to_string(column) + " is outside rows 1-25, columns 1-40");
}

// Turns 1-based positions into a 0-based index; with 40 columns, row 2, column 3 is 40 + 2 = 42.
std::size_t cell_index(int row, int column) {
  return static_cast<std::size_t>(row - 1) * graphics_columns +
         static_cast<std::size_t>(column - 1);
}

}  // namespace

// The character records are cleared with the pixels, so no old character can match what is drawn
// later. The last point stays as it was.
void clear_graphics(Machine& machine) {
  machine.pixels.fill(0);
  machine.graphics_chars.fill(0);
  machine.graphics_char_colour.fill(0);
  touch(machine);
}

void set_pixel(Machine& machine, int x, int y, int colour) {
  plot(machine, x, y, colour_byte(colour));
  touch(machine);
}

void draw_line(Machine& machine, int x1, int y1, int x2, int y2, int colour) {
  // Both ends are checked before the first pixel is drawn, so a refused line leaves the picture
  // unchanged.
  check_point("line", x1, y1);
  check_point("line", x2, y2);
  line_pixels(machine, x1, y1, x2, y2, colour_byte(colour));
  set_last_point(machine, x2, y2);
  touch(machine);
}

void draw_box(Machine& machine, int x1, int y1, int x2, int y2, int colour, bool filled) {
  check_point("box", x1, y1);
  check_point("box", x2, y2);
  const std::uint8_t c = colour_byte(colour);
  if (filled) {
    // Corners may come in any order. Clipping the edges first allows direct indexing: x from 50 to
    // -10 becomes 0 to 50, and a box wholly off the screen gives an empty range, so nothing is
    // drawn.
    const int left = std::max(std::min(x1, x2), 0);
    const int right = std::min(std::max(x1, x2), graphics_width - 1);
    const int top = std::max(std::min(y1, y2), 0);
    const int bottom = std::min(std::max(y1, y2), graphics_height - 1);
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) machine.pixels[pixel_index(x, y)] = c;
  } else {
    line_pixels(machine, x1, y1, x2, y1, c);
    line_pixels(machine, x2, y1, x2, y2, c);
    line_pixels(machine, x2, y2, x1, y2, c);
    line_pixels(machine, x1, y2, x1, y1, c);
  }
  // The second corner is kept as given, even when it lies off the screen.
  set_last_point(machine, x2, y2);
  touch(machine);
}

// A scanline fill with an explicit stack and a record of the pixels already
// filled: every pixel is filled once, so the fill ends whatever colours the
// area held before (paint-colour pixels inside included).
void paint(Machine& machine, int x, int y, int colour, int border) {
  const std::uint8_t c = colour_byte(colour);
  const std::uint8_t b = colour_byte(border);
  // Must come before the fill, because stops indexes the arrays without a range check.
  if (!on_screen(x, y)) return;
  std::vector<bool> filled(machine.pixels.size(), false);
  const auto stops = [&](int px, int py) {
    const std::size_t i = pixel_index(px, py);
    return filled[i] || machine.pixels[i] == b;
  };
  struct Seed {
    int x = 0;
    int y = 0;
  };
  std::vector<Seed> stack{{x, y}};
  while (!stack.empty()) {
    const Seed seed = stack.back();
    stack.pop_back();
    // Another span may have covered this pixel since its seed was pushed. The same test makes a
    // fill that starts on a border pixel draw nothing.
    if (stops(seed.x, seed.y)) continue;
    int left = seed.x;
    while (left > 0 && !stops(left - 1, seed.y)) --left;
    int right = seed.x;
    while (right < graphics_width - 1 && !stops(right + 1, seed.y)) ++right;
    for (int px = left; px <= right; ++px) {
      const std::size_t i = pixel_index(px, seed.y);
      filled[i] = true;
      machine.pixels[i] = c;
    }
    // One seed for each run of fillable pixels above and below the span.
    for (const int ny : {seed.y - 1, seed.y + 1}) {
      if (ny < 0 || ny >= graphics_height) continue;
      // For a span over columns 10 to 20 with a border pixel at 14 in the next row, seeds go in at
      // 10 and 15. Each seed later widens to its whole run, which may reach beyond this span.
      bool in_run = false;
      for (int px = left; px <= right; ++px) {
        const bool open = !stops(px, ny);
        if (open && !in_run) stack.push_back({px, ny});
        in_run = open;
      }
    }
  }
  touch(machine);
}

void put_image(Machine& machine, int x, int y, std::span<const std::uint8_t> picture) {
  if (picture.size() < 4)
    frame::fault("put image: the picture buffer holds " + std::to_string(picture.size()) +
                 " bytes, fewer than the 4 of its size words");
  // The size words are little-endian and the width counts bits, two a pixel. Rows are padded to
  // whole bytes: 10 pixels are 20 bits and take 3 bytes, so 5 such rows need 4 + 15 = 19 bytes.
  const int width_bits = picture[0] | picture[1] << 8;
  const int height = picture[2] | picture[3] << 8;
  const int width = width_bits / 2;
  const std::size_t row_bytes = (static_cast<std::size_t>(width_bits) + 7) / 8;
  const std::size_t needed = 4 + row_bytes * static_cast<std::size_t>(height);
  if (picture.size() < needed)
    frame::fault("put image: a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                 " pixels needs " + std::to_string(needed) + " bytes, the buffer holds " +
                 std::to_string(picture.size()));
  // Only the rows and columns that land on the screen are visited.
  const long first_row = std::max(0L, -static_cast<long>(y));
  // At y = -3 a picture 10 rows high shows rows 3 to 9. Past the bottom edge this limit is zero or
  // less and no row is visited. Columns work alike, which keeps pixel_index within range.
  const long last_row = std::min(static_cast<long>(height), static_cast<long>(graphics_height) - y);
  const long first_column = std::max(0L, -static_cast<long>(x));
  const long last_column =
      std::min(static_cast<long>(width), static_cast<long>(graphics_width) - x);
  for (long row = first_row; row < last_row; ++row) {
    const std::size_t base = 4 + static_cast<std::size_t>(row) * row_bytes;
    for (long column = first_column; column < last_column; ++column) {
      const std::uint8_t byte = picture[base + static_cast<std::size_t>(column / 4)];
      // The leftmost pixel sits in the top two bits: column 5 is in byte 1 of its row, at shift 4.
      const int shift = 6 - 2 * static_cast<int>(column % 4);
      machine.pixels[pixel_index(x + static_cast<int>(column), y + static_cast<int>(row))] =
          static_cast<std::uint8_t>((byte >> shift) & 3);
    }
  }
  touch(machine);
}

// Paints the whole cell, setting unlit glyph pixels to 0, so whatever was there before is
// replaced.
void draw_graphics_char(Machine& machine, int row, int column, std::uint8_t code, int colour) {
  check_cell("graphics character", row, column);
  const std::uint8_t c = colour_byte(colour);
  const auto& glyph = glyph8(code);
  const int left = (column - 1) * cell_size;
  const int top = (row - 1) * cell_size;
  for (int gy = 0; gy < cell_size; ++gy)
    for (int gx = 0; gx < cell_size; ++gx)
      machine.pixels[pixel_index(left + gx, top + gy)] =
          (glyph[static_cast<std::size_t>(gy)] & (0x80 >> gx)) != 0 ? c : std::uint8_t{0};
  // Stored with the masked colour, so recognise_cell can rebuild exactly the pixels drawn above.
  machine.graphics_chars[cell_index(row, column)] = code;
  machine.graphics_char_colour[cell_index(row, column)] = c;
  touch(machine);
}

void scroll_graphics(Machine& machine) {
  const std::size_t text_row_pixels = static_cast<std::size_t>(graphics_width) * cell_size;
  // The ranges overlap, but a forward copy is correct because the destination starts before the
  // source.
  std::copy(machine.pixels.begin() + static_cast<std::ptrdiff_t>(text_row_pixels),
            machine.pixels.end(), machine.pixels.begin());
  std::fill(machine.pixels.end() - static_cast<std::ptrdiff_t>(text_row_pixels),
            machine.pixels.end(), std::uint8_t{0});
  // Moves the records up one text row, just as the pixels moved up eight lines; otherwise they
  // would describe the wrong cells.
  const auto shift_cells = [](auto& cells) {
    std::copy(cells.begin() + graphics_columns, cells.end(), cells.begin());
    std::fill(cells.end() - graphics_columns, cells.end(), std::uint8_t{0});
  };
  shift_cells(machine.graphics_chars);
  shift_cells(machine.graphics_char_colour);
  touch(machine);
}

// Gives 32 for a cell with all pixels 0, the recorded code if its glyph matches the pixels
// exactly, and -1 otherwise.
int recognise_cell(const Machine& machine, int row, int column) {
  check_cell("recognise cell", row, column);
  const int left = (column - 1) * cell_size;
  const int top = (row - 1) * cell_size;
  bool blank = true;
  for (int gy = 0; gy < cell_size && blank; ++gy)
    for (int gx = 0; gx < cell_size && blank; ++gx)
      blank = machine.pixels[pixel_index(left + gx, top + gy)] == 0;
  // A cell a person sees empty reads as a blank, whatever was printed there
  // (a blank glyph, or a character in colour 0).
  if (blank) return 32;
  const std::uint8_t code = machine.graphics_chars[cell_index(row, column)];
  // Zero is also what clearing and scrolling leave in a cell, so it counts as no character.
  if (code == 0) return -1;
  const std::uint8_t colour = machine.graphics_char_colour[cell_index(row, column)];
  const auto& glyph = glyph8(code);
  for (int gy = 0; gy < cell_size; ++gy)
    for (int gx = 0; gx < cell_size; ++gx) {
      const std::uint8_t expected =
          (glyph[static_cast<std::size_t>(gy)] & (0x80 >> gx)) != 0 ? colour : std::uint8_t{0};
      // A single differing pixel is enough, so a line drawn through a letter makes its cell
      // unrecognised.
      if (machine.pixels[pixel_index(left + gx, top + gy)] != expected) return -1;
    }
  return code;
}

}  // namespace platform

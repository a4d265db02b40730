/*
 * Checks the drawing functions by reading back the pixel array of a Machine. Each test gets a
 * fresh fixture in graphics mode, draws into it, and then looks at single pixels, rectangles or
 * the number of pixels of one colour on the whole screen. A rectangle check shows that the right
 * pixels were set, and the count beside it shows that nothing else was. Where a test draws several
 * scenes it refills the pixels with 0 between them, which leaves the last point and the character
 * records as they were.
 */
#include "platform/graphics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame/fault.h"
#include "platform/font.h"

namespace platform {
namespace {

class GraphicsTest : public ::testing::Test {
 protected:
  GraphicsTest() { m.mode = Mode::graphics; }

  // Pixels lie row after row, so (32, 16) is index 16 * 320 + 32 = 5152. The range is not checked:
  // x = 320 would read the first pixel of the next row, so callers keep to the screen.
  int at(int x, int y) const { return m.pixels[static_cast<std::size_t>(y * graphics_width + x)]; }
  int count(int colour) const {
    int n = 0;
    for (const std::uint8_t p : m.pixels) n += p == colour;
    return n;
  }
  // Every pixel of the rectangle has this colour.
  bool all(int x1, int y1, int x2, int y2, int colour) const {
    // Both corners are included and must come in ascending order; with x1 > x2 or y1 > y2 no pixel
    // is looked at and the answer is true.
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (at(x, y) != colour) return false;
    return true;
  }

  Machine m{};
};

TEST_F(GraphicsTest, LinesIncludeBothEndsAndSetTheLastPoint) {
  struct Case {
    int x1, y1, x2, y2, pixels;
  };
  // The expected count is the longer of the two distances plus one: (0, 0) to (10, 3) gives 10 + 1
  // = 11.
  const std::vector<Case> cases = {
      {10, 20, 30, 20, 21},  // horizontal
      {30, 20, 10, 20, 21},  // the same backwards
      {5, 5, 5, 50, 46},     // vertical
      {0, 0, 9, 9, 10},      // diagonal
      {9, 0, 0, 9, 10},      // the other diagonal
      {0, 0, 10, 3, 11},     // shallow: one pixel a column
      {3, 3, 3, 3, 1},       // a single point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " -> " + std::to_string(c.x2) +
                 "," + std::to_string(c.y2));
    m.pixels.fill(0);
    draw_line(m, c.x1, c.y1, c.x2, c.y2, 2);
    EXPECT_EQ(at(c.x1, c.y1), 2);
    EXPECT_EQ(at(c.x2, c.y2), 2);
    EXPECT_EQ(count(2), c.pixels);
    EXPECT_EQ(m.last_x, c.x2);
    EXPECT_EQ(m.last_y, c.y2);
  }
  // The counts above do not say where the pixels between the ends lie, so one diagonal is followed
  // point by point.
  m.pixels.fill(0);
  draw_line(m, 0, 0, 9, 9, 1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(at(i, i), 1);
}

TEST_F(GraphicsTest, LinesAreClippedAtTheScreenEdges) {
  draw_line(m, -100, 10, 500, 10, 3);
  EXPECT_TRUE(all(0, 10, 319, 10, 3));
  EXPECT_EQ(count(3), 320);
  // The last point is the end that was asked for, not the clipped one: 500, although the drawing
  // stops at 319.
  EXPECT_EQ(m.last_x, 500);

  m.pixels.fill(0);
  draw_line(m, -50, -50, -10, 300, 1);  // wholly off the screen
  draw_line(m, 330, 0, 400, 199, 1);
  // Without clipping, (320, 0) would land on index 320, the start of row 1, (-1, 5) on index 1599,
  // the end of row 4, and (0, 200) one past the last pixel.
  set_pixel(m, 320, 0, 1);
  set_pixel(m, -1, 5, 1);
  set_pixel(m, 0, 200, 1);
  EXPECT_EQ(count(1), 0);

  // A diagonal that enters the screen from off it keeps its slope.
  draw_line(m, -10, -10, 10, 10, 2);
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(at(i, i), 2);
  // The line has 21 points, from -10 to 10; the 10 with negative coordinates are dropped and 11
  // remain.
  EXPECT_EQ(count(2), 11);

  // Clipping has a limit: an end at 40000 is a fault, while 500 above was simply cut at the edge.
  EXPECT_THROW(draw_line(m, 0, 0, 40000, 0, 1), frame::Fault);
}

TEST_F(GraphicsTest, BoxOutlineAndFilledBox) {
  draw_box(m, 20, 15, 10, 10, 3, false);  // corners in any order
  EXPECT_TRUE(all(10, 10, 20, 10, 3));
  EXPECT_TRUE(all(10, 15, 20, 15, 3));
  EXPECT_TRUE(all(10, 10, 10, 15, 3));
  EXPECT_TRUE(all(20, 10, 20, 15, 3));
  EXPECT_TRUE(all(11, 11, 19, 14, 0));
  // Top and bottom have 11 pixels each; the sides add only rows 11 to 14, so that no corner is
  // counted twice: 22 + 8 = 30.
  EXPECT_EQ(count(3), 2 * 11 + 2 * 4);
  // The last point is the second corner as passed, even when it is the upper left one.
  EXPECT_EQ(m.last_x, 10);
  EXPECT_EQ(m.last_y, 10);

  m.pixels.fill(0);
  draw_box(m, 10, 10, 20, 15, 2, true);
  EXPECT_TRUE(all(10, 10, 20, 15, 2));
  EXPECT_EQ(count(2), 11 * 6);
  EXPECT_EQ(m.last_x, 20);
  EXPECT_EQ(m.last_y, 15);

  m.pixels.fill(0);
  draw_box(m, 300, 190, 400, 300, 1, true);
  EXPECT_TRUE(all(300, 190, 319, 199, 1));
  EXPECT_EQ(count(1), 20 * 10);
}

TEST_F(GraphicsTest, PaintFillsAClosedBoxUpToItsBorder) {
  draw_box(m, 10, 10, 30, 30, 3, false);
  paint(m, 20, 20, 1, 3);
  EXPECT_TRUE(all(11, 11, 29, 29, 1));
  EXPECT_EQ(count(1), 19 * 19);
  // A 21 by 21 outline has 4 * 20 = 80 pixels, so the fill has not eaten into its border.
  EXPECT_EQ(count(3), 4 * 20);

  // A triangle with sloping sides: the fill does not slip through the steps
  // of its diagonal edges.
  m.pixels.fill(0);
  draw_line(m, 100, 50, 160, 50, 3);
  draw_line(m, 160, 50, 130, 110, 3);
  draw_line(m, 130, 110, 100, 50, 3);
  paint(m, 130, 60, 2, 3);
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_EQ(at(130, 111), 0);
  EXPECT_EQ(at(99, 50), 0);
  for (int x = 0; x < graphics_width; ++x)
    for (int y = 0; y < graphics_height; ++y)
      if (y < 50 || y > 110 || x < 100 || x > 160) {
        // An assertion that ends the test at the first leaked pixel; a fill that escaped would
        // otherwise report thousands.
        ASSERT_NE(at(x, y), 2) << x << "," << y;
      }
  // The triangle covers roughly 60 * 60 / 2 = 1800 pixels. The loose bound shows that the fill
  // spread, without depending on the exact steps of the sloping edges.
  EXPECT_GT(count(2), 1000);

  // A seed on the border paints nothing.
  const int painted = count(2);
  paint(m, 100, 50, 1, 3);
  EXPECT_EQ(count(1), 0);
  EXPECT_EQ(count(2), painted);
}

TEST_F(GraphicsTest, PaintEndsWhenTheAreaAlreadyHoldsThePaintColour) {
  draw_box(m, 10, 10, 60, 40, 3, false);
  draw_line(m, 11, 25, 59, 25, 1);  // a line of the paint colour across the box
  set_pixel(m, 30, 15, 1);
  set_pixel(m, 31, 35, 2);
  // Only the border colour stops the fill. If pixels of the paint colour stopped it too, the line
  // at row 25 would keep it out of the lower half. The single pixel of colour 2 there must be
  // painted over as well.
  paint(m, 20, 20, 1, 3);
  EXPECT_TRUE(all(11, 11, 59, 39, 1));  // both halves, across the line
  EXPECT_EQ(at(9, 9), 0);

  // With no border on the screen the whole screen is filled.
  m.pixels.fill(0);
  set_pixel(m, 5, 5, 2);
  paint(m, 0, 0, 2, 3);
  EXPECT_EQ(count(2), graphics_width * graphics_height);
}

// Builds a picture buffer from a width in pixels. The header holds bits, two per pixel, low byte
// first: width 5 becomes the bytes 10, 0. The number of row bytes is not checked against the
// header, which lets a test make a buffer that is too short.
std::vector<std::uint8_t> picture(int width, int height, const std::vector<std::uint8_t>& rows) {
  const int bits = 2 * width;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(4 + rows.size());
  for (const int word : {bits, height}) {
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  for (const std::uint8_t byte : rows) bytes.push_back(byte);
  return bytes;
}

TEST_F(GraphicsTest, PutImageDrawsRowsOfFourPixelsAByte) {
  // 5 pixels wide: two bytes a row, the last six bits of each row padding.
  // Row 0: 1 2 3 0 | 1; row 1: 0 3 0 3 | 2.
  const auto pic = picture(5, 2, {0b01101100, 0b01111111, 0b00110011, 0b10000000});
  draw_box(m, 0, 0, 20, 20, 3, true);  // the picture's zeros replace what is there
  put_image(m, 4, 6, pic);
  const std::vector<std::vector<int>> expected = {{1, 2, 3, 0, 1}, {0, 3, 0, 3, 2}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(at(4 + x, 6 + y), expected[y][x]) << x << "," << y;
  // Column 9 would be the sixth pixel of the row, which exists only as zero bits of padding;
  // drawn, it would have turned the 3 of the box into 0.
  EXPECT_EQ(at(9, 6), 3);  // the padding is not drawn
  EXPECT_EQ(at(4, 8), 3);

  // An odd width in bits (7 bits: 3 pixels) still takes one byte a row.
  m.pixels.fill(0);
  // Here the header is written by hand, since the helper can only make even widths. Seven bits
  // hold three whole pixels, so the fourth pair of each byte is left out: in row 1 that is a 3,
  // and (3, 1) must stay 0.
  std::vector<std::uint8_t> odd = {7, 0, 2, 0, 0b11100100, 0b00011011};
  put_image(m, 0, 0, odd);
  EXPECT_EQ(at(0, 0), 3);
  EXPECT_EQ(at(1, 0), 2);
  EXPECT_EQ(at(2, 0), 1);
  EXPECT_EQ(at(0, 1), 0);
  EXPECT_EQ(at(2, 1), 2);
  EXPECT_EQ(at(3, 1), 0);
}

TEST_F(GraphicsTest, PutImageIsClippedAtTheEdges) {
  const auto pic = picture(4, 3, {0xFF, 0xFF, 0xFF});
  put_image(m, 318, 198, pic);
  EXPECT_TRUE(all(318, 198, 319, 199, 3));
  EXPECT_EQ(count(3), 4);  // nothing wraps into the next row or past the end

  m.pixels.fill(0);
  // The picture covers columns -2 to 1 and rows -1 to 1, of which the 2 by 2 pixels at the origin
  // are visible.
  put_image(m, -2, -1, pic);
  EXPECT_TRUE(all(0, 0, 1, 1, 3));
  EXPECT_EQ(count(3), 4);

  m.pixels.fill(0);
  put_image(m, 400, 50, pic);
  EXPECT_EQ(count(3), 0);
}

TEST_F(GraphicsTest, PutImageOfAShortBufferIsAFault) {
  auto pic = picture(5, 3, {0, 0, 0, 0, 0});  // needs 4 + 2 * 3 = 10 bytes, holds 9
  try {
    put_image(m, 0, 0, pic);
    FAIL() << "no fault";
  } catch (const frame::Fault& fault) {
    const std::string message = fault.what();
    // The message must name the operation, the bytes needed and the bytes held.
    EXPECT_NE(message.find("put image"), std::string::npos) << message;
    EXPECT_NE(message.find("10"), std::string::npos) << message;
    EXPECT_NE(message.find("9"), std::string::npos) << message;
  }
  // Two bytes end before the height, so even the header cannot be read.
  const std::vector<std::uint8_t> header_only = {8, 0};
  EXPECT_THROW(put_image(m, 0, 0, header_only), frame::Fault);
  EXPECT_EQ(count(0), graphics_width * graphics_height);
}

TEST_F(GraphicsTest, PrintedCharactersAreRecognisedWhileTheyStandAsPrinted) {
  draw_graphics_char(m, 3, 5, 'A', 2);
  const auto& glyph = glyph8('A');
  // Text cell (3, 5) starts at pixel (4 * 8, 2 * 8) = (32, 16). In each glyph byte the top bit is
  // the leftmost pixel.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(at(32 + x, 16 + y), (glyph[y] & (0x80 >> x)) != 0 ? 2 : 0);
  EXPECT_EQ(recognise_cell(m, 3, 5), 'A');
  EXPECT_EQ(recognise_cell(m, 3, 6), 32);

  draw_graphics_char(m, 3, 6, 'B', 1);
  draw_line(m, 40, 16, 47, 23, 3);  // drawn over the B
  EXPECT_EQ(recognise_cell(m, 3, 6), -1);
  draw_box(m, 40, 16, 47, 23, 0, true);  // cleared
  EXPECT_EQ(recognise_cell(m, 3, 6), 32);

  set_pixel(m, 0, 0, 1);  // a cell where nothing was printed
  EXPECT_EQ(recognise_cell(m, 1, 1), -1);

  // In colour 0 the glyph leaves the cell blank, and a blank cell reads as a space whatever was
  // printed there.
  draw_graphics_char(m, 25, 40, 'C', 0);  // shows nothing
  EXPECT_EQ(recognise_cell(m, 25, 40), 32);
  draw_graphics_char(m, 25, 40, 'C', 3);  // printed again over it
  EXPECT_EQ(recognise_cell(m, 25, 40), 'C');
  EXPECT_EQ(m.graphics_chars[24 * 40 + 39], 'C');
  EXPECT_EQ(m.graphics_char_colour[24 * 40 + 39], 3);

  // Cells count from 1 to row 25 and column 40. Unlike pixels, a cell outside the screen is a
  // fault and is not clipped.
  for (const auto& [row, column] : std::vector<std::pair<int, int>>{{0, 1}, {26, 1}, {1, 41}})
    EXPECT_THROW(draw_graphics_char(m, row, column, 'A', 3), frame::Fault);
}

TEST_F(GraphicsTest, ScrollMovesPixelsAndCharactersUpOneTextRow) {
  draw_graphics_char(m, 2, 1, 'B', 3);
  draw_graphics_char(m, 25, 40, 'C', 1);
  draw_graphics_char(m, 1, 1, 'X', 2);
  scroll_graphics(m);
  EXPECT_EQ(recognise_cell(m, 1, 1), 'B');
  EXPECT_EQ(recognise_cell(m, 24, 40), 'C');
  EXPECT_EQ(m.graphics_char_colour[23 * 40 + 39], 1);
  EXPECT_EQ(recognise_cell(m, 25, 40), 32);
  // The row that opens at the bottom has record 0, meaning nothing printed, although
  // recognise_cell answers 32 for it.
  EXPECT_EQ(m.graphics_chars[24 * 40 + 39], 0);
  EXPECT_TRUE(all(0, 192, 319, 199, 0));
  EXPECT_EQ(count(2), 0);  // the X went off the top
}

TEST_F(GraphicsTest, EveryDrawingOperationMarksTheScreenChangedOnce) {
  const auto pic = picture(1, 1, {0xC0});
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"clear", [&] { clear_graphics(m); }},
      {"pixel", [&] { set_pixel(m, 1, 1, 1); }},
      {"line", [&] { draw_line(m, 0, 0, 50, 50, 1); }},
      {"box", [&] { draw_box(m, 0, 0, 50, 50, 2, false); }},
      {"filled box", [&] { draw_box(m, 0, 0, 50, 50, 2, true); }},
      {"paint", [&] { paint(m, 100, 100, 1, 3); }},
      {"put image", [&] { put_image(m, 5, 5, pic); }},
      {"character", [&] { draw_graphics_char(m, 1, 1, 'A', 3); }},
      {"scroll", [&] { scroll_graphics(m); }},
  };
  for (const auto& [name, operation] : operations) {
    const std::uint64_t before = m.change_counter;
    operation();
    // Exactly one step for each call, however many lines or pixels the operation is made of: a box
    // outline must not count once for each side.
    EXPECT_EQ(m.change_counter, before + 1) << name;
  }
}

}  // namespace
}  // namespace platform

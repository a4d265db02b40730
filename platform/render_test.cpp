/*
 * Checks the rendered pictures pixel by pixel. Each test fills a Machine by hand, and the screen
 * tests render it and compare chosen places with the colours that the attribute, background or
 * palette call for. Character shapes are taken from the same font the renderer uses, so the tests
 * cover placement, scaling and colour, not the shapes themselves.
 */
#include "platform/render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/font.h"

namespace platform {
namespace {

Rgb pixel(const Picture& picture, int x, int y) {
  return picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
}

// Bit 7 of a glyph row is its leftmost pixel, so x must be 0 to 7.
bool glyph_bit(std::uint8_t code, int x, int y) {
  return (glyph16(code)[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
}

TEST(RenderTest, TextPalette) {
  const std::vector<std::uint32_t> expected = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int colour = 0; colour < 16; ++colour) {
    const std::uint32_t rgb = expected[static_cast<std::size_t>(colour)];
    EXPECT_EQ(text_colour(colour),
              (Rgb{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                   static_cast<std::uint8_t>(rgb)}))
        << colour;
  }
}

TEST(RenderTest, GraphicsColoursFollowBackgroundAndPalette) {
  Machine m{};
  m.mode = Mode::graphics;
  m.background = 9;
  m.palette = 0;
  EXPECT_EQ(graphics_colour(m, 0), text_colour(9));
  EXPECT_EQ(graphics_colour(m, 1), text_colour(2));
  EXPECT_EQ(graphics_colour(m, 2), text_colour(4));
  EXPECT_EQ(graphics_colour(m, 3), text_colour(6));
  m.palette = 1;
  EXPECT_EQ(graphics_colour(m, 1), text_colour(3));
  EXPECT_EQ(graphics_colour(m, 2), text_colour(5));
  EXPECT_EQ(graphics_colour(m, 3), text_colour(7));

  // The first two pixels and the very last one, index 63999, are set, so a wrong row length or a
  // swapped x and y would show. The palette is still 1 here.
  m.pixels[0] = 0;
  m.pixels[1] = 3;
  m.pixels[199 * 320 + 319] = 2;
  const Picture picture = render_screen(m);
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.height, 200);
  ASSERT_EQ(picture.pixels.size(), 320u * 200u);
  EXPECT_EQ(pixel(picture, 0, 0), text_colour(9));
  EXPECT_EQ(pixel(picture, 1, 0), text_colour(7));
  EXPECT_EQ(pixel(picture, 319, 199), text_colour(5));
}

TEST(RenderTest, TextCellsTakeTheirAttributeColours) {
  Machine m{};
  m.width = 80;
  m.text[0] = TextCell{'A', 0x1E};                     // yellow on blue
  m.text[1 * max_columns + 79] = TextCell{'g', 0xC2};  // blinking green on red
  const Picture picture = render_screen(m);
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 400);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      // Column 79 starts at x = 79 * 8 = 632 and row 1 at y = 16. Taking bit 7 into the background
      // of 0xC2 would give colour 12 instead of 4.
      EXPECT_EQ(pixel(picture, x, y), glyph_bit('A', x, y) ? text_colour(14) : text_colour(1));
      // Blinking is drawn in its shown phase; the background takes bits 4-6.
      EXPECT_EQ(pixel(picture, 632 + x, 16 + y),
                glyph_bit('g', x, y) ? text_colour(2) : text_colour(4));
    }
}

TEST(RenderTest, FortyColumnCellsAreDoubledInWidth) {
  Machine m{};
  m.width = 40;
  m.text[1] = TextCell{'A', 0x07};
  m.text[max_columns + 39] = TextCell{'W', 0x70};  // black on light grey, last column
  const Picture picture = render_screen(m);
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 400);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      const Rgb a = glyph_bit('A', x, y) ? text_colour(7) : text_colour(0);
      // Each font pixel covers two screen pixels: cell 1 starts at x = 16 and cell 39 at 39 * 16 =
      // 624. The second row also shows that text rows lie max_columns apart even when 40 columns
      // are shown.
      EXPECT_EQ(pixel(picture, 16 + 2 * x, y), a);
      EXPECT_EQ(pixel(picture, 16 + 2 * x + 1, y), a);
      const Rgb w = glyph_bit('W', x, y) ? text_colour(0) : text_colour(7);
      EXPECT_EQ(pixel(picture, 624 + 2 * x, 16 + y), w);
      EXPECT_EQ(pixel(picture, 624 + 2 * x + 1, 16 + y), w);
    }
}

}  // namespace
}  // namespace platform

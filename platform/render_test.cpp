/*
 * Checks the screen drawing against expectations worked out from the font, the palette and
 * hand-computed tile numbers. The single-picture tests set a few fields of a machine, draw it with
 * render_screen and read pixels back through two small helpers. The last test drives one
 * ScreenRenderer through a table of changes, comparing its damage with the listed tiles and its
 * picture with a freshly rendered one. That renderer carries its state from case to case, so each
 * case first brings it back to a known base machine.
 */
#include "platform/render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/font.h"

namespace platform {
namespace {

// Pixels are row-major and the index is unchecked, so callers must stay inside the picture; the
// tests assert its size before they read from it.
Rgb pixel(const Picture& picture, int x, int y) {
  return picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
}

// The leftmost pixel is the high bit: x = 0 tests 0x80 and x = 7 tests 0x01.
bool glyph_bit(std::uint8_t code, int x, int y) {
  return (glyph16(code)[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
}

TEST(RenderTest, TextPalette) {
  const std::vector<std::uint32_t> expected = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int colour = 0; colour < 16; ++colour) {
    const std::uint32_t rgb = expected[static_cast<std::size_t>(colour)];
    // The narrowing casts cut each channel out of 0xRRGGBB: for 0xAA5500, shifting by 8 gives
    // 0xAA55, and the cast keeps 0x55 as green.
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

  m.pixels[0] = 0;
  m.pixels[1] = 3;
  // The bottom right pixel, index 63999; with palette 1 its value 2 must come out as text colour
  // 5.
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
  // Row 2, column 80, so its top left pixel is (79 * 8, 16) = (632, 16). In 0xC2 the low four bits
  // give foreground 2, and (0xC2 >> 4) & 7 gives background 4 once the blink bit is dropped.
  m.text[1 * max_columns + 79] = TextCell{'g', 0xC2};  // blinking green on red
  const Picture picture = render_screen(m);
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 400);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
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
  // Rows stay max_columns cells apart in the text array even when 40 columns are shown. This cell
  // starts at x = 39 * 16 = 624.
  m.text[max_columns + 39] = TextCell{'W', 0x70};  // black on light grey, last column
  const Picture picture = render_screen(m);
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 400);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      const Rgb a = glyph_bit('A', x, y) ? text_colour(7) : text_colour(0);
      EXPECT_EQ(pixel(picture, 16 + 2 * x, y), a);
      EXPECT_EQ(pixel(picture, 16 + 2 * x + 1, y), a);
      const Rgb w = glyph_bit('W', x, y) ? text_colour(0) : text_colour(7);
      EXPECT_EQ(pixel(picture, 624 + 2 * x, 16 + y), w);
      EXPECT_EQ(pixel(picture, 624 + 2 * x + 1, 16 + y), w);
    }
}

// A renderer kept over many machines draws what a fresh one draws, and its
// damage names exactly the tiles whose pixels changed: a change in the last
// cell is not missed, one that shows nothing new costs nothing, and a change
// of screen, width or colours draws everything.
TEST(ScreenRendererTest, OnlyTheChangedTilesAreDrawnAndNamed) {
  // `graphics` picks the base machine that `change` is applied to; `whole` and `tiles` are the
  // damage expected. A whole redraw lists no tiles.
  struct Case {
    const char* what;
    bool graphics;
    std::function<void(Machine&)> change;
    bool whole;
    std::vector<std::uint16_t> tiles;
  };
  // Takes a row and column counted from 1. On the 80-column screen the result is also the tile
  // number: cell (3, 70) gives 2 * 80 + 69 = 229.
  const auto cell = [](int row, int column) {
    return static_cast<std::size_t>((row - 1) * max_columns + column - 1);
  };
  // Counts from 0, unlike `cell`. Pixel (319, 199) lies in tile 24 * 40 + 39 = 999.
  const auto pixel_at = [](int x, int y) { return static_cast<std::size_t>(y * 320 + x); };
  const std::vector<Case> cases = {
      {"nothing", false, [](Machine&) {}, false, {}},
      {"the last cell",
       false,
       [&](Machine& m) { m.text[cell(25, 80)].character = 'x'; },
       false,
       {1999}},
      {"the first cell's colours",
       false,
       [&](Machine& m) { m.text[cell(1, 1)].attribute = 0x1E; },
       false,
       {0}},
      {"two cells of a row and one below",
       false,
       [&](Machine& m) {
         m.text[cell(3, 5)].character = 'a';
         m.text[cell(3, 70)].character = 'b';
         m.text[cell(4, 1)].character = 'c';
       },
       false,
       {164, 229, 240}},
      {"the blink bit alone (drawn in its shown phase)",
       false,
       [&](Machine& m) { m.text[cell(2, 2)].attribute |= 0x80; },
       false,
       {}},
      {"a blank's foreground",
       false,
       [&](Machine& m) { m.text[cell(2, 3)].attribute = 0x04; },
       false,
       {}},
      {"the cursor (never drawn)",
       false,
       [](Machine& m) {
         m.cursor_visible = 1;
         m.cursor_row = 25;
         m.cursor_column = 80;
       },
       false,
       {}},
      {"40 columns", false, [](Machine& m) { m.width = 40; }, true, {}},
      {"the graphics screen", false, [](Machine& m) { m.mode = Mode::graphics; }, true, {}},
      {"the last pixel", true, [&](Machine& m) { m.pixels[pixel_at(319, 199)] = 2; }, false, {999}},
      {"a pixel of the first cell",
       true,
       [&](Machine& m) { m.pixels[pixel_at(7, 7)] = 1; },
       false,
       {0}},
      {"a pixel byte of the same colour",
       true,
       [&](Machine& m) { m.pixels[pixel_at(100, 100)] = 4; },
       false,
       {}},
      {"the printed characters alone",
       true,
       [](Machine& m) { m.graphics_chars[5] = 'A'; },
       false,
       {}},
      {"the palette", true, [](Machine& m) { m.palette = 0; }, true, {}},
      {"the background", true, [](Machine& m) { m.background = 1; }, true, {}},
  };
  ScreenRenderer renderer;
  Machine text = new_machine();
  // Known blanks on black: a space sets no glyph pixels, so the case that changes only a blank's
  // foreground must name no tile.
  for (int i = 0; i < 80; ++i) text.text[cell(2, i + 1)] = TextCell{' ', 0x07};
  // A visible character for the blink case, which would show nothing on a blank.
  text.text[cell(2, 2)] = TextCell{'B', 0x07};
  Machine graphics = text;
  graphics.mode = Mode::graphics;
  graphics.width = 40;
  graphics.pixels[pixel_at(10, 10)] = 3;
  // A 40-column change names both halves of the cell.
  Machine forty = text;
  forty.width = 40;
  // The first update draws everything; its damage is dropped so that the next one reports the
  // single cell.
  renderer.update(forty);
  forty.text[cell(25, 40)].character = 'q';
  // Column 40 starts at tile 24 * 80 + 39 * 2 = 1998, and its right half is 1999.
  EXPECT_EQ(renderer.update(forty).tiles, (std::vector<std::uint16_t>{1998, 1999}));
  forty.text[cell(25, 41)].character = 'q';  // past the 40 columns shown
  EXPECT_TRUE(renderer.update(forty).empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Machine& base = c.graphics ? graphics : text;
    // Undoes whatever the previous case left, including another screen or width, so the next
    // update's damage comes from this case's change alone.
    renderer.update(base);
    Machine changed = base;
    c.change(changed);
    // This refers to the renderer's own damage, which its next update overwrites. render_screen
    // below uses a separate renderer, so it stays intact.
    const Damage& damage = renderer.update(changed);
    EXPECT_EQ(damage.whole, c.whole);
    EXPECT_EQ(damage.tiles, c.tiles);
    const bool shows_graphics = changed.mode == Mode::graphics;
    // Tiles are 8 pixels wide whatever the cell width, so the 40-column text screen also has 640 /
    // 8 = 80 a row.
    EXPECT_EQ(damage.columns, shows_graphics ? 40 : 80);
    EXPECT_EQ(damage.tile_height, shows_graphics ? 8 : 16);
    const Picture fresh = render_screen(changed);
    // A size mismatch ends the whole test, skipping the remaining cases, while the EXPECT checks
    // let it go on.
    ASSERT_EQ(renderer.picture().width, fresh.width);
    ASSERT_EQ(renderer.picture().height, fresh.height);
    EXPECT_TRUE(renderer.picture().pixels == fresh.pixels);
  }
  EXPECT_TRUE(renderer.update(new_machine()).whole);  // back to the text screen
}

}  // namespace
}  // namespace platform

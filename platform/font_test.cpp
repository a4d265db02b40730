#include "platform/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

namespace platform {
namespace {

bool blank(std::span<const std::uint8_t> rows) {
  return std::all_of(rows.begin(), rows.end(), [](std::uint8_t r) { return r == 0; });
}

// Mirror symmetry within the seven columns a VGA letter uses.
bool symmetric(std::span<const std::uint8_t> rows) {
  for (const std::uint8_t row : rows) {
    for (int x = 0; x < 7; ++x) {
      const bool left = (row & (0x80 >> x)) != 0;
      const bool right = (row & (0x80 >> (6 - x))) != 0;
      if (left != right) return false;
    }
  }
  return true;
}

template <typename Glyph>
void check_font(Glyph glyph) {
  EXPECT_TRUE(blank(glyph(0)));
  EXPECT_TRUE(blank(glyph(32)));
  for (const std::uint8_t code : {'A', 'H', 'O'}) {
    EXPECT_FALSE(blank(glyph(code))) << code;
    EXPECT_TRUE(symmetric(glyph(code))) << code;
  }
  EXPECT_NE(glyph('A'), glyph('a'));
  // Every code but the blanks has a picture: the symbols of codes 1-31 and
  // 127 included.
  for (int code = 1; code < 255; ++code) {
    if (code != 32) {
      EXPECT_FALSE(blank(glyph(static_cast<std::uint8_t>(code)))) << code;
    }
  }

  const auto full = glyph(219);
  EXPECT_TRUE(std::all_of(full.begin(), full.end(), [](std::uint8_t r) { return r == 0xFF; }));

  // The horizontal box line runs across the whole cell on one row; the
  // vertical one down the whole cell, so that lines of boxes join up.
  const auto horizontal = glyph(196);
  EXPECT_EQ(std::count(horizontal.begin(), horizontal.end(), 0xFF), 1);
  EXPECT_EQ(std::count(horizontal.begin(), horizontal.end(), 0x00),
            static_cast<long>(horizontal.size()) - 1);
  const auto vertical = glyph(179);
  EXPECT_NE(vertical[0], 0);
  EXPECT_TRUE(std::all_of(vertical.begin(), vertical.end(),
                          [&](std::uint8_t r) { return r == vertical[0]; }));
  // The upper and lower half blocks split the cell.
  const auto upper = glyph(223);
  const auto lower = glyph(220);
  for (std::size_t row = 0; row < upper.size(); ++row)
    EXPECT_EQ(upper[row] ^ lower[row], 0xFF) << row;
}

TEST(FontTest, EightByEightGlyphs) {
  check_font(glyph8);
}
TEST(FontTest, EightBySixteenGlyphs) {
  check_font(glyph16);
}

}  // namespace
}  // namespace platform

#include "platform/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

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

// Runs of lit pixels along one edge of a glyph: along the top or bottom row
// (the vertical strokes that leave the cell there) or down the left or right
// column (the horizontal ones).
enum class Edge { top, bottom, left, right };

template <std::size_t Rows>
int strokes(const std::array<std::uint8_t, Rows>& glyph, Edge edge) {
  std::vector<bool> lit;
  if (edge == Edge::top || edge == Edge::bottom) {
    const std::uint8_t row = glyph[edge == Edge::top ? 0 : Rows - 1];
    for (int x = 0; x < 8; ++x) lit.push_back((row & (0x80 >> x)) != 0);
  } else {
    const int bit = edge == Edge::left ? 0x80 : 0x01;
    for (const std::uint8_t row : glyph) lit.push_back((row & bit) != 0);
  }
  int runs = 0;
  for (std::size_t i = 0; i < lit.size(); ++i)
    if (lit[i] && (i == 0 || !lit[i - 1])) ++runs;
  return runs;
}

// The box characters 179-218 by the lines that leave the cell upwards,
// downwards, to the left and to the right: 0 none, 1 a single line, 2 a
// double line.
const std::map<int, std::string> box_lines = {
    {179, "1100"}, {180, "1110"}, {181, "1120"}, {182, "2210"}, {183, "0210"}, {184, "0120"},
    {185, "2220"}, {186, "2200"}, {187, "0220"}, {188, "2020"}, {189, "2010"}, {190, "1020"},
    {191, "0110"}, {192, "1001"}, {193, "1011"}, {194, "0111"}, {195, "1101"}, {196, "0011"},
    {197, "1111"}, {198, "1102"}, {199, "2201"}, {200, "2002"}, {201, "0202"}, {202, "2022"},
    {203, "0222"}, {204, "2202"}, {205, "0022"}, {206, "2222"}, {207, "1022"}, {208, "2011"},
    {209, "0122"}, {210, "0211"}, {211, "2001"}, {212, "1002"}, {213, "0102"}, {214, "0201"},
    {215, "2211"}, {216, "1122"}, {217, "1010"}, {218, "0101"},
};

template <typename Glyph>
void check_box_lines(Glyph glyph) {
  for (const auto& [code, lines] : box_lines) {
    const auto shape = glyph(static_cast<std::uint8_t>(code));
    const std::array edges{Edge::top, Edge::bottom, Edge::left, Edge::right};
    for (std::size_t i = 0; i < edges.size(); ++i)
      EXPECT_EQ(strokes(shape, edges[i]), lines[i] - '0') << "code " << code << ", edge " << i;
  }
}

// On the PC every code shows a glyph of its own but the blanks (0, 32, 255).
template <typename Glyph>
void check_distinct(Glyph glyph) {
  std::map<std::vector<std::uint8_t>, int> first_code;
  for (int code = 1; code < 255; ++code) {
    if (code == 32) continue;
    const auto shape = glyph(static_cast<std::uint8_t>(code));
    const auto [at, fresh] = first_code.emplace(std::vector(shape.begin(), shape.end()), code);
    EXPECT_TRUE(fresh) << "codes " << at->second << " and " << code << " look the same";
  }
  EXPECT_TRUE(blank(glyph(255)));
}

TEST(FontTest, EveryCodeHasAGlyphOfItsOwn) {
  check_distinct(glyph8);
  check_distinct(glyph16);
}

TEST(FontTest, DoubleBoxLinesHaveTwoStrokesWhereSingleOnesHaveOne) {
  check_box_lines(glyph8);
  check_box_lines(glyph16);
}

TEST(FontTest, EightByEightGlyphs) {
  check_font(glyph8);
}
TEST(FontTest, EightBySixteenGlyphs) {
  check_font(glyph16);
}

}  // namespace
}  // namespace platform

/*
 * Checks the number formats, the BASIC-style number and text functions, and the block's cells,
 * mostly through tables of inputs and expected results. The edges matter most here: ties in
 * rounding, values out of range, empty texts and the last element of each array.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "frame/basic.h"
#include "frame/block.h"
#include "frame/mbf.h"

namespace frame {
namespace {

struct MbfCase {
  double value;
  MbfBytes bytes;
};

TEST(Mbf, EncodesAndDecodesKnownValues) {
  // The bytes run from the low mantissa byte to the exponent. For 78, which is 0.609375 * 2^7, the
  // exponent byte is 0x87 and the top mantissa byte 0x9C, stored as 0x1C without its hidden bit.
  const MbfCase cases[] = {
      {0.0, {0x00, 0x00, 0x00, 0x00}},     {1.0, {0x00, 0x00, 0x00, 0x81}},
      {-1.0, {0x00, 0x00, 0x80, 0x81}},    {0.5, {0x00, 0x00, 0x00, 0x80}},
      {10.0, {0x00, 0x00, 0x20, 0x84}},    {78.0, {0x00, 0x00, 0x1C, 0x87}},
      {0.1, {0xCD, 0xCC, 0x4C, 0x7D}},     {-0.75, {0x00, 0x00, 0xC0, 0x80}},
      {32767.0, {0x00, 0xFE, 0x7F, 0x8F}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mbf_encode(c.value), c.bytes) << c.value;
    // Compared as floats because 0.1 is rounded to 24 bits in the cell and does not decode to the
    // double 0.1.
    EXPECT_FLOAT_EQ(static_cast<float>(mbf_decode(c.bytes)), static_cast<float>(c.value));
  }
}

TEST(Mbf, RoundsToTheNearestSingleAndHandlesTheEdges) {
  // 2^24 + 1 is not a single: it rounds to 2^24 (ties to even).
  EXPECT_EQ(mbf_decode(mbf_encode(16777217.0)), 16777216.0);
  // Carry out of the mantissa moves the exponent.
  EXPECT_EQ(mbf_decode(mbf_encode(0.99999999999)), 1.0);
  // Too small for the format: 0; too large: a fault.
  EXPECT_EQ(mbf_encode(1e-45), (MbfBytes{0, 0, 0, 0}));
  EXPECT_THROW(mbf_encode(1e39), Fault);
  // Any exponent byte 0 means 0, whatever the mantissa bytes hold.
  EXPECT_EQ(mbf_decode({0xFF, 0xFF, 0xFF, 0x00}), 0.0);
}

TEST(Numbers, RoundingToAnInteger) {
  // Ties go to the even neighbour: 2.5 gives 2, but 3.5 gives 4.
  const std::pair<double, int> cases[] = {{2.4, 2},  {2.5, 2}, {3.5, 4},        {-1.5, -2},
                                          {-0.4, 0}, {1.6, 2}, {32767.4, 32767}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(round_int(value), expected) << value;
  EXPECT_THROW(round_int(40000.0), Fault);
  // Where round_int faults, round_int_or returns its second argument.
  EXPECT_EQ(round_int_or(40000.0, -1), -1);
  EXPECT_EQ(round_int_or(2.5, -1), 2);
  EXPECT_EQ(variant_number("1.4"), 1);
  EXPECT_EQ(variant_number("-1e9"), 0);
}

TEST(Numbers, TextFormOfANumber) {
  // A number that is not negative has a space in the place of the sign, and a fraction below 1 has
  // no zero before the point.
  const std::pair<double, const char*> cases[] = {
      {3, " 3"},         {0, " 0"},    {-1, "-1"},      {-1.5, "-1.5"},  {0.5, " .5"},
      {12345, " 12345"}, {0.1, " .1"}, {2.25, " 2.25"}, {1e10, " 1E+10"}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(str_of(value), expected) << value;
}

TEST(Numbers, NumericValueOfAText) {
  // The number at the start of the text counts and what follows it is ignored; a text that does
  // not begin with a number gives 0.
  const std::pair<const char*, double> cases[] = {
      {"25", 25},   {" 3", 3},   {"C", 0},     {"", 0},   {"12abc", 12},  {"-4", -4},
      {"2.5", 2.5}, {".5", 0.5}, {"1E2", 100}, {"+7", 7}, {"2579", 2579}, {"-", 0}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(val(text), expected) << text;
  EXPECT_THROW(val("1e40"), Fault);
}

TEST(Numbers, SearchAndSubstrings) {
  EXPECT_EQ(instr(1, "abcabc", "c"), 3);
  EXPECT_EQ(instr(4, "abcabc", "c"), 6);
  EXPECT_EQ(instr(1, "abc", "x"), 0);
  EXPECT_EQ(instr(2, "abc", ""), 2);  // an empty text is found at the start position
  EXPECT_EQ(mid("abcdef", 3, 2), "cd");
  EXPECT_EQ(mid("abc", 5), "");
  EXPECT_EQ(left("abc", 5), "abc");
  EXPECT_EQ(right("abcdef", 2), "ef");
  EXPECT_EQ(upper("aZ{q}"), "AZ{Q}");
}

TEST(Block, CellsKeepTheirValuesAndUntouchedBytes) {
  Block block;
  EXPECT_EQ(block.str(cells::prompt_text), "");  // never set: empty
  EXPECT_EQ(block.num(cells::pause_mode), 0.0);
  // A byte planted directly in the image shows whether storing the strings below disturbs a
  // neighbouring area.
  block.image()[cells::shared_picture.at] = 0xAB;
  block.set(cells::subst[3], "Mr. Smith");
  block.set(cells::pause_mode, 3);
  block.set(cells::answer_line[73], "last");
  EXPECT_EQ(block.str(cells::subst[3]), "Mr. Smith");
  EXPECT_EQ(block.integer(cells::pause_mode), 3);
  EXPECT_EQ(block.str(cells::answer_line[73]), "last");
  EXPECT_EQ(block.image()[cells::shared_picture.at], 0xAB);
  block.set(cells::subst[3], "");
  EXPECT_EQ(block.str(cells::subst[3]), "");
  EXPECT_EQ(block.check_descriptors(), "");
}

TEST(Block, ArraysStopAtTheirEnds) {
  EXPECT_THROW(cells::answer_line[74], Fault);
  EXPECT_THROW(cells::module_arg[-1], Fault);
  EXPECT_EQ(cells::module_arg[30].at, cell_offset(0x2D2));
  // The last status_table cell takes four bytes and ends exactly where shared_picture begins.
  EXPECT_EQ(cells::status_table[63].at + 4, cells::shared_picture.at);
}

TEST(Block, ADescriptorWithoutItsTextIsReported) {
  Block block;
  block.set(cells::scenario_9, "F");
  // Compacting the stored strings must leave the descriptors valid.
  block.compact_strings();
  EXPECT_EQ(block.check_descriptors(), "");
  // Damages the cell of a string that was never set; the report has to name that cell.
  block.image()[cells::scenario_1.at] = 0x7F;
  EXPECT_NE(block.check_descriptors().find("scenario_1"), std::string::npos);
}

TEST(Block, TheCellTableNamesEveryCellOnce) {
  for (const auto& info : cell_table()) {
    // Comparing addresses also catches a duplicate name, since the search could return only one of
    // the two entries.
    EXPECT_EQ(find_cell(info.name), &info);
    // Cells other than plain bytes take four bytes for each element, and the end must stay within
    // the block.
    EXPECT_LE(info.at + (info.kind == CellKind::bytes ? info.size : 4u * info.count), block_size);
  }
  EXPECT_EQ(find_cell("nothing"), nullptr);
}

}  // namespace
}  // namespace frame

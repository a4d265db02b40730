#include "items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "answer_key.h"
#include "frame/fault.h"

namespace matching {
namespace {

std::string record(std::string text) {
  text.resize(40, ' ');
  return text;
}

TEST(AnswerKey, PairsFromOneOrMoreRecords) {
  struct Case {
    std::string text;
    std::vector<std::pair<double, double>> pairs;
  };
  const Case cases[] = {
      // The blanks after the last pair do not change its second number.
      {record("1-2,2-3,3-1") + ",", {{1, 2}, {2, 3}, {3, 1}}},
      // Two records: the second goes on where the first stopped.
      {record("1-3,2-") + record("1,3-2") + ",", {{1, 3}, {2, 1}, {3, 2}}},
      {" 1 - 2 , 2 -1,", {{1, 2}, {2, 1}}},
      {"10-4,", {{10, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const AnswerKey key = parse_answer_key(c.text);
    for (std::size_t q = 0; q < c.pairs.size(); ++q) {
      EXPECT_EQ(key.column_a(static_cast<int>(q + 1)), c.pairs[q].first);
      EXPECT_EQ(key.column_b(static_cast<int>(q + 1)), c.pairs[q].second);
    }
    // The pair after the last one is untouched.
    EXPECT_EQ(key.column_b(static_cast<int>(c.pairs.size()) + 1), 0);
  }
}

TEST(AnswerKey, AnEleventhPairIsAFault) {
  std::string ten;
  for (int q = 1; q <= 10; ++q) ten += std::to_string(q) + "-" + std::to_string(q) + ",";
  EXPECT_EQ(parse_answer_key(ten).column_b(10), 10);
  // A full key whose record ends in a comma: the blank piece after it is no pair.
  EXPECT_EQ(parse_answer_key(ten + "      ,").column_b(10), 10);
  EXPECT_THROW(parse_answer_key(ten + "11-1,"), frame::Fault);
  EXPECT_THROW(parse_answer_key(ten + "11-"), frame::Fault);
  EXPECT_THROW(parse_answer_key(ten).column_b(11), frame::Fault);
}

// Records 1 and 2 are titles, the key from record 3.
MatchingText read(const std::vector<std::string>& records) {
  return read_matching_text(
      [&](int n) { return record(records.at(static_cast<std::size_t>(n - 1))); }, 1,
      static_cast<int>(records.size()));
}

TEST(MatchingItems, ColumnsItemsAndTheirStarts) {
  const MatchingText text =
      read({"title", "title", "1-2,2-1,3-3", ">Apple", " red \xE9 fruit\x80", " ", " Banana", " ",
            " ", " Cherry", ">Yellow", " ", " Red", " ", " Dark red", " end"});
  const ItemTable& items = text.items;
  EXPECT_EQ(text.key.column_b(1), 2);
  EXPECT_EQ(items.count, 3);
  EXPECT_EQ(items.line[1], "Apple" + std::string(31, ' '));
  // Codes above 128 become blanks; 128 stays.
  EXPECT_EQ(items.line[2].substr(0, 14), "red   fruit\x80  ");
  EXPECT_EQ(items.line[12].substr(0, 8), "Dark red");
  EXPECT_EQ(items.line[13].substr(0, 3), "end");
  const std::array<int, 5> a{0, 1, 4, 7, 8};  // two blanks end an item once
  const std::array<int, 5> b{0, 8, 10, 12, 13};
  for (std::size_t p = 1; p <= 4; ++p) {
    EXPECT_EQ(items.start[column_a][p], a[p]) << p;
    EXPECT_EQ(items.start[column_b][p], b[p]) << p;
  }
  EXPECT_EQ(items.first_line[column_a], 1);
  EXPECT_EQ(items.last_line[column_a], 7);
  EXPECT_EQ(items.first_line[column_b], 8);
  EXPECT_EQ(items.last_line[column_b], 12);  // the last record is not shown
}

TEST(MatchingItems, ABlankStartRecordIsAnItemOfItsOwn) {
  const MatchingText text = read({"t", "t", "1-2,2-2", ">", " One", ">", " Two", "end"});
  const ItemTable& items = text.items;
  EXPECT_EQ(items.count, 2);
  EXPECT_EQ(items.start[column_a][1], 1);
  EXPECT_EQ(items.start[column_a][2], 2);
  EXPECT_EQ(items.start[column_b][1], 3);
  EXPECT_EQ(items.start[column_b][2], 4);
  EXPECT_EQ(items.start[column_b][3], 5);
}

TEST(MatchingItems, DataPastTheTablesIsAFault) {
  std::vector<std::string> long_text{"t", "t", "1-1", ">a"};
  for (int i = 0; i < 100; ++i) long_text.push_back(" x");
  long_text.push_back(">b");
  EXPECT_THROW(read(long_text), frame::Fault);

  std::vector<std::string> many_items{"t", "t", "1-1", ">a"};
  for (int i = 0; i < 15; ++i) many_items.insert(many_items.end(), {" ", " item"});
  many_items.insert(many_items.end(), {">b", "end"});
  EXPECT_THROW(read(many_items), frame::Fault);

  // Eleven column B items would be eleven questions for ten key pairs.
  std::vector<std::string> many_questions{"t", "t", "1-1", ">a", ">b"};
  for (int i = 0; i < 10; ++i) many_questions.insert(many_questions.end(), {" ", " item"});
  many_questions.push_back("end");
  EXPECT_THROW(read(many_questions), frame::Fault);
  many_questions.erase(many_questions.end() - 3, many_questions.end() - 1);
  EXPECT_EQ(read(many_questions).items.count, 10);
}

}  // namespace
}  // namespace matching

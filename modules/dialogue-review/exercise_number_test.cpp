// Which saved_answer entry module_arg(2) names, and which key set it picks.
#include <gtest/gtest.h>

#include "review.h"

namespace {

using namespace frame::cells;

// A tie goes to the even number, so "4.5" and "3.5" both give 4. Text after the leading number is
// ignored, and an empty argument counts as 0.
TEST(ExerciseNumber, RoundsToAnEntryOfSavedAnswer) {
  const std::vector<std::pair<std::string, int>> cases{
      {"3", 3}, {"", 0}, {"0", 0}, {" 4", 4}, {"4.4", 4}, {"4.5", 4}, {"3.5", 4}, {"2abc", 2}};
  for (const auto& [arg, entry] : cases) {
    SCOPED_TRACE(arg);
    frame::Block block;
    block.set(module_arg[2], arg);
    EXPECT_EQ(dialogue_review::exercise_number(block), entry);
  }
}

// The last element is 4: "4.51" rounds to 5 and "-0.6" to -1, so both fall just outside.
TEST(ExerciseNumber, AnEntryOutsideTheArrayIsAFault) {
  for (const std::string arg : {"5", "4.51", "-1", "-0.6", "1e9", "32767.6"}) {
    SCOPED_TRACE(arg);
    frame::Block block;
    block.set(module_arg[2], arg);
    try {
      dialogue_review::exercise_number(block);
      ADD_FAILURE() << "no fault";
    } catch (const frame::Fault& fault) {
      EXPECT_NE(std::string(fault.what()).find("saved_answer"), std::string::npos) << fault.what();
    }
  }
}

// Item 4 tells the sets apart. The argument is compared as text, so "1.0" picks set two although
// exercise_number would read it as 1.
TEST(AnswerKey, KeySetOneOnlyForExactlyOne) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"1", "AC"}, {"2", "C"}, {"", "C"}, {" 1", "C"}, {"1.0", "C"}};
  for (const auto& [arg, item_4] : cases) {
    SCOPED_TRACE(arg);
    frame::Block block;
    block.set(module_arg[2], arg);
    EXPECT_EQ(dialogue_review::answer_key(block)[4], item_4);
  }
}

}  // namespace

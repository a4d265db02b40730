// The key logic of one turn, and the face table.
#include "modules/face-selection/choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/face-selection/face_table.h"

namespace faces {
namespace {

// The reactions to a run of keys, one word a key: P (the digit is pending),
// B (beep), BM (beep and the message), C (pending cleared), A (accepted).
std::string reactions(Choice& choice, const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& key : keys) {
    const Reaction r = choice.key(key);
    std::string word;
    if (r.beep) word += "B";
    if (r.show_pending) word += "P";
    if (r.different_face) word += "M";
    if (r.clear_pending) word += "C";
    if (r.accept) word += "A";
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

struct ChoiceCase {
  const char* previous;
  std::vector<std::string> keys;
  const char* reactions;
  const char* pending;
};

TEST(FaceChoice, KeysOfATurn) {
  const ChoiceCase cases[] = {
      {"", {"2", "5", "\r"}, "P P A", "5"},   // the later digit wins
      {"", {"\r", "4", "\r"}, "B P A", "4"},  // Enter alone beeps
      {"", {"2", "\b", "\r", "3", "\r"}, "P C B P A", "3"},
      {"", {"\b", "\b", "1", "\r"}, "B C P A", "1"},  // Backspace first only beeps
      {"", {"7", "x", "0", std::string("\0H", 2), "\r", "6", "\r"}, "B B B B B P A", "6"},
      // Alt+N arrives as NUL and the character "1": no face.
      {"", {std::string(1, '\0') + "1", "\r", "2", "\r"}, "B B P A", "2"},
      {"3", {"3", "4", "\r"}, "BM P A", "4"},          // the face of the turn before
      {"3", {"4", "3", "\r", "\r"}, "P BM B A", "4"},  // the digit stays pending
      {"2", {"5", "x", "\r"}, "P B A", "5"},           // Enter after a beep accepts it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reactions);
    Choice choice(c.previous);
    EXPECT_EQ(reactions(choice, c.keys), c.reactions);
    EXPECT_EQ(choice.pending(), c.pending);
  }
}

TEST(FaceTable, LabelsStandUnderTheirPictures) {
  struct Place {
    int row;
    int column;
  };
  const Place places[] = {{4, 2}, {12, 16}, {4, 28}, {13, 4}, {13, 30}, {4, 14}};
  for (int number = 1; number <= face_count; ++number) {
    SCOPED_TRACE(number);
    EXPECT_EQ(label_row(number), places[number - 1].row);
    EXPECT_EQ(label_column(number), places[number - 1].column);
    EXPECT_EQ(label_text(number), " " + std::to_string(number) + ".");
  }
  EXPECT_EQ(subject_pronoun(3), "he");
  EXPECT_EQ(possessive_pronoun(3), "his");
  EXPECT_EQ(subject_pronoun(4), "she");
  EXPECT_EQ(possessive_pronoun(4), "her");
}

}  // namespace
}  // namespace faces

/*
 * Turns a face number into its table entry, label place and pronouns; the label functions go
 * through face(), so they share its range check.
 */
#include "modules/face-selection/face_table.h"

#include "frame/basic.h"
#include "frame/fault.h"

namespace faces {

const Face& face(int number) {
  if (number < 1 || number > face_count)
    frame::fault("faces: there is no face " + std::to_string(number));
  return face_table[static_cast<std::size_t>(number - 1)];
}

std::string label_text(int number) {
  return frame::str_of(number) + ".";
}
int label_row(int number) {
  // Integer division by 8 turns pixels into text rows: y 10 gives 1 + 3 = row 4.
  return face(number).at.y / 8 + 3;
}
int label_column(int number) {
  return face(number).at.x / 8 - 1;
}

std::string_view subject_pronoun(int number) {
  return number % 2 == 1 ? "he" : "she";
}
std::string_view possessive_pronoun(int number) {
  return number % 2 == 1 ? "his" : "her";
}

}  // namespace faces

// The accepted choice: the face's label in colour 2, its picture file in a face
// picture slot for later screens, and for the run's first choice the pronouns.
#include <algorithm>

#include "frame/basic.h"
#include "modules/face-selection/face_selection.h"
#include "modules/face-selection/face_table.h"

namespace faces {

void FaceSelection::accept(const std::string& choice) {
  using namespace frame::cells;
  print_at(console.cursor_row(), choice_column, choice + " ");
  previous_choice = choice;
  const int number = choice[0] - '0';
  text_colour(2);
  print_label(number);
  text_colour(3);

  // A turn started by a separator before last_record fills slot 1; the turns
  // at last_record and after the last record fill slot 2.
  const frame::ByteArea slot =
      record_pointer < block.integer(last_record) ? face_slot_1 : face_slot_2;
  const std::vector<std::uint8_t> file = console.load_picture(picture_file(number), slot.size);
  std::ranges::copy(file, block.bytes(slot).begin());

  if (first_choice) {
    block.set(subst[6], subject_pronoun(number));
    block.set(subst[7], possessive_pronoun(number));
    first_choice = false;
  }
}

}  // namespace faces

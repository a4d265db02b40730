// The scene: a triple frame in colour 1 around the six faces and their labels.
#include "frame/basic.h"
#include "modules/face-selection/face_selection.h"
#include "modules/face-selection/face_table.h"

namespace faces {

void FaceSelection::run() {
  // The scene is drawn once, before the turns: run_turn clears only from y 150 down, just below
  // the outer frame's bottom edge at 149.
  show_scene();
  read_turns();
}

void FaceSelection::show_scene() {
  console.screen(frame::ScreenMode::graphics);
  console.graphics_color(0, 1);
  console.cls();
  console.line(frame::Point{1, 1}, frame::Point{319, 149}, 1, frame::Shape::box);
  console.line(frame::Point{2, 2}, frame::Point{318, 148}, 1, frame::Shape::box);
  console.line(frame::Point{3, 3}, frame::Point{317, 147}, 1, frame::Shape::box);
  for (int number = 1; number <= face_count; ++number) {
    // The one picture member is reused for all faces, so each image must be put on the screen
    // before the next load.
    picture = console.load_picture(picture_file(number), picture_capacity);
    console.put_image(face(number).at, picture);
    print_label(number);
  }
}

std::string FaceSelection::picture_file(int number) const {
  // The parts are simply joined; no separator is added after image_dir.
  return block.str(frame::cells::image_dir) + std::string(face(number).picture) + ".scr";
}

void FaceSelection::text_colour(int colour) {
  // The block cell says where the colour byte is stored; it does not hold the colour itself.
  console.store_byte(block.integer(frame::cells::text_colour_loc), colour);
}

void FaceSelection::print_at(int row, int column, std::string_view text) {
  console.locate(row, column);
  console.print(text, false);
}

void FaceSelection::print_label(int number) {
  print_at(label_row(number), label_column(number), label_text(number));
}

}  // namespace faces

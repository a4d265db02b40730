// The stage: the two speaker pictures on the cleared graphics screen.
#include "modules/picture-response/picture_response.h"

namespace picture_response {

using namespace frame::cells;

void PictureResponse::set_up_scene(const Layout& layout) {
  layout_ = layout;
  // No balloon has been drawn yet, so the layout supplies the top, bottom and middle that the
  // first erase works with.
  balloon_.y1 = layout.first_top;
  balloon_.y2 = layout.balloon_bottom;
  balloon_.middle = layout.first_middle;
  tail_ = {layout.tail_x_left, layout.tail_y};

  const std::string left_name = block_.str(module_arg[2]);
  const std::string right_name = block_.str(module_arg[3]);
  // The folder and name are joined without a separator, so image_dir must end in its own.
  const std::string folder = block_.str(image_dir);
  if (!left_name.empty())
    picture_1_ = console_.load_picture(folder + left_name + ".scr", picture_1_capacity);
  if (!right_name.empty())
    picture_2_ = console_.load_picture(folder + right_name + ".scr", picture_2_capacity);

  console_.screen(frame::ScreenMode::graphics);
  console_.graphics_color(0, 1);
  console_.cls();
  // Drawn after cls, which would wipe them; an empty name skips both loading and drawing, leaving
  // that side blank.
  if (!left_name.empty()) console_.put_image(layout.picture_1, picture_1_);
  if (!right_name.empty()) console_.put_image(layout.picture_2, picture_2_);
}

}  // namespace picture_response

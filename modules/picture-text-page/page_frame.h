// The page the text goes on, by variant: "1" clears the 320x200 screen, rules
// it along the top and the left and puts the controller's shared picture in
// the corner; "2" and "4" rule it closer to the top edge, with no picture;
// any other variant leaves the screen as the controller left it.
#pragma once

#include "frame/block.h"
#include "frame/console.h"

namespace picture_text_page {

void prepare_page(frame::Console& console, const frame::Block& block);

}  // namespace picture_text_page

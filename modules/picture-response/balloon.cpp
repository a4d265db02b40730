/*
 * Works out the balloon box in pixels, then derives the first text cell from its final corner.
 */
#include "modules/picture-response/balloon.h"

namespace picture_response {

int text_cell_inside(int v) {
  // Division truncates toward zero, so negatives are handled apart: -1 gives -1, not 0.
  const int whole = v >= 0 ? v / 8 : -((-v + 7) / 8);
  return whole + 2;
}

BalloonBox place_balloon(int lines, int longest, Speaker speaker, int bottom) {
  BalloonBox box;
  box.y2 = bottom;
  if (speaker == Speaker::left) {
    box.x1 = 40;
    box.x2 = 8 * longest + 48;
  } else {
    box.x2 = 260;
    box.x1 = 252 - 8 * longest;
  }
  box.y1 = bottom - 8 * lines - 8;
  if (longest < 20) {
    const int shift = 4 * (20 - longest);
    const int toward_middle = speaker == Speaker::left ? shift : -shift;
    box.x1 += toward_middle;
    box.x2 += toward_middle;
  }
  // The width is 8 * longest + 8, so this affects at most 4 characters: 40 becomes 60.
  if (box.x2 - box.x1 < 45) {
    box.x1 -= 10;
    box.x2 += 10;
  }
  box.middle = box.x1 + (box.x2 - box.x1) / 2;
  box.text_row = text_cell_inside(box.y1);
  box.text_column = text_cell_inside(box.x1);
  return box;
}

}  // namespace picture_response

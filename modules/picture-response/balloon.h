// Where a speech balloon goes: its box, its middle and the place of its first
// text line, from the number of lines, the longest line and the speaker.
#pragma once

namespace picture_response {

enum class Speaker { left, right };

struct BalloonBox {
  int x1 = 0;  // left edge
  int x2 = 0;  // right edge
  int y1 = 0;  // top
  int y2 = 0;  // bottom, the layout's
  int middle = 0;
  int text_row = 0;  // rows and columns of the 40-column graphics screen
  int text_column = 0;
};

// A left balloon grows to the right from x 40, a right one to the left from
// x 260; short texts move toward the middle of the screen, and a very narrow
// balloon is widened so that its tail fits under it.
BalloonBox place_balloon(int lines, int longest, Speaker speaker, int bottom);

// The text cell (from 1) that holds pixel coordinate v: its whole part of
// v / 8 (rounded down) plus 2, as the balloon's text starts one cell inside.
int text_cell_inside(int v);

}  // namespace picture_response

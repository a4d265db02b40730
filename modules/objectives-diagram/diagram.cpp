#include "diagram.h"

#include <cmath>

namespace objectives_diagram {

namespace {

frame::Point at(frame::Point base, int dx, int dy) {
  return {base.x + dx, base.y + dy};
}

// A face in colour 3: a closed outline of four corners, filled from a point
// inside up to the outline.
void face(frame::Console& console, frame::Point base, const std::array<frame::Point, 4>& corners,
          frame::Point inside) {
  constexpr int colour = 3;
  console.line(at(base, corners[0].x, corners[0].y), at(base, corners[1].x, corners[1].y), colour);
  console.line(std::nullopt, at(base, corners[2].x, corners[2].y), colour);
  console.line(std::nullopt, at(base, corners[3].x, corners[3].y), colour);
  console.line(std::nullopt, at(base, corners[0].x, corners[0].y), colour);
  console.paint(at(base, inside.x, inside.y), colour, colour);
}

// The whole-number part of a position in text cells.
int cells(double value) {
  return static_cast<int>(std::floor(value));
}

}  // namespace

void draw_diagram(frame::Console& console, frame::Point base) {
  console.screen(frame::ScreenMode::graphics);
  console.graphics_color(0);
  console.cls();
  // The lower step in colour 1, the upper one in colour 2.
  console.line(at(base, -50, 30), at(base, 100, 70), 1, frame::Shape::filled_box);
  console.line(at(base, 10, -10), at(base, 160, 30), 2, frame::Shape::filled_box);
  // Top faces of the lower and the upper step.
  face(console, base, {{{-50, 30}, {9, 30}, {9, 20}, {-40, 20}}}, {-35, 25});
  face(console, base, {{{10, -10}, {170, -10}, {170, -20}, {20, -20}}}, {25, -15});
  // Right faces of the lower and the upper step.
  face(console, base, {{{100, 31}, {110, 31}, {110, 60}, {100, 70}}}, {105, 35});
  face(console, base, {{{160, -9}, {170, -9}, {170, 20}, {160, 30}}}, {165, -5});
}

Labels label_table(frame::Point base) {
  const double x = base.x;
  const double y = base.y;
  Labels labels{};
  labels[0] = Label{cells(y * 0.125 + 3.75) + 2,
                    cells(x * 0.125 - 6.25) + 3,
                    {" Identify and  ", " verify objec- ", " tives & situ- ", " ation factors "}};
  labels[1] = Label{cells(y * 0.125 - 1.25) + 2,
                    cells(x * 0.125 + 1.25) + 3,
                    {" Restate and   ", " confirm       ", " objectives    ", "               "}};
  return labels;
}

}  // namespace objectives_diagram

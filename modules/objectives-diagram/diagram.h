// The two-step diagram: two solid blocks set like the steps of a stair, each
// with a top and a right face, drawn around a base point; and the labels of
// the two steps.
#pragma once

#include <array>
#include <string_view>

#include "frame/console.h"

namespace objectives_diagram {

inline constexpr int step_count = 2;
inline constexpr int label_lines = 4;

struct Label {
  int first_row = 0;
  int column = 0;
  std::array<std::string_view, label_lines> lines{};
};

using Labels = std::array<Label, step_count>;

// Clears the 320x200 screen and draws the steps around `base`.
void draw_diagram(frame::Console& console, frame::Point base);

// The labels of the steps, placed from the base point: step 1 beside the
// lower block, step 2 beside the upper one.
Labels label_table(frame::Point base);

}  // namespace objectives_diagram

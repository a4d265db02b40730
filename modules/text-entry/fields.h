// The input fields the controller places with its arguments: field n takes
// module_arg(2 + 3(n-1)) to module_arg(4 + 3(n-1)) as row, column and width.
#pragma once

#include <vector>

#include "frame/block.h"

namespace text_entry {

// module_arg holds the arguments of nine fields at most (elements 2 to 28).
inline constexpr int max_fields = 9;

struct Field {
  int row = 0;
  int column = 0;
  int width = 0;
};

// The number of fields: the numeric value of module_arg(1). Fields are taken
// while their number is not greater than it.
double field_count(const frame::Block& block);

// Every field the count asks for, read from the arguments. More fields than
// the arguments can hold, or a field that does not fit a screen of `columns`
// columns with the editor's extra cell, is a fault: nothing is shown then.
std::vector<Field> read_fields(const frame::Block& block, int columns);

}  // namespace text_entry

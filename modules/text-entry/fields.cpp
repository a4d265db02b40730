/*
 * Turns the controller's text arguments into checked field places. read_fields takes the count
 * from field_count, reads three arguments for each field and has check_place test them before the
 * field is kept. A bad value ends in a fault, so the caller gets the full list or none.
 */
#include "fields.h"

#include <string>

#include "frame/basic.h"
#include "frame/fault.h"

namespace text_entry {

using frame::cells::module_arg;

namespace {

int argument(const frame::Block& block, int index) {
  return frame::round_int(frame::val(block.str(module_arg[index])));
}

void check_place(const Field& field, int n, int columns) {
  // The editor uses one cell behind the field.
  const bool fits = field.row >= 1 && field.row <= 25 && field.column >= 1 && field.width >= 1 &&
                    field.column + field.width <= columns;
  // On 40 columns, width 5 fits at column 35 (35 + 5 = 40) but not at column 36.
  if (!fits)
    frame::fault("text entry: field " + std::to_string(n) + " at row " + std::to_string(field.row) +
                 ", column " + std::to_string(field.column) + ", " + std::to_string(field.width) +
                 " characters wide (and the editor's extra cell) does not fit the " +
                 std::to_string(columns) + "-column screen");
}

}  // namespace

double field_count(const frame::Block& block) {
  return frame::val(block.str(module_arg[1]));
}

std::vector<Field> read_fields(const frame::Block& block, int columns) {
  const double count = field_count(block);
  // A count of 9.5 passes, as the loop below stops after field 9; 10 is a fault.
  if (count >= max_fields + 1)
    frame::fault("text entry: module_arg(1) asks for " + frame::str_of(count) +
                 " fields; the arguments hold at most " + std::to_string(max_fields));
  std::vector<Field> fields;
  int index = 2;
  // A count below 1 gives an empty list, not a fault.
  for (int n = 1; n <= count; ++n) {
    const Field field{argument(block, index), argument(block, index + 1),
                      argument(block, index + 2)};
    index += 3;
    check_place(field, n, columns);
    fields.push_back(field);
  }
  return fields;
}

}  // namespace text_entry

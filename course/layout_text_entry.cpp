// The text entry's fields, read as the program reads its arguments: a field
// that covers another (with the editor's cell behind it) has its text typed
// over the other's.
#include "course/layout_context.h"
#include "frame/block.h"
#include "modules/text-entry/fields.h"

namespace authoring::layout {

void check_text_entry(Context& context) {
  frame::Block block;
  for (int i = 1; i < layout_module_args; ++i)
    block.set(frame::cells::module_arg[i], context.arg(i));
  const std::vector<text_entry::Field> fields = text_entry::read_fields(block, 40);
  for (std::size_t n = 0; n < fields.size(); ++n)
    for (std::size_t m = 0; m < n; ++m) {
      const text_entry::Field& a = fields[m];
      const text_entry::Field& b = fields[n];
      if (a.row == b.row && a.column <= b.column + b.width && b.column <= a.column + a.width)
        context.warn_run(
            "field " + std::to_string(n + 1) + " (row " + std::to_string(b.row) + ", columns " +
            std::to_string(b.column) + " to " + std::to_string(b.column + b.width) +
            " with the editor's cell) covers " + "field " + std::to_string(m + 1) + " (columns " +
            std::to_string(a.column) + " to " + std::to_string(a.column + a.width) + ")");
    }
}

}  // namespace authoring::layout

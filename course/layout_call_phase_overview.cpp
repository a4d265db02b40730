// The call-phase overview: text blocks in the pane of rows 2 to 24 right of
// the diagram, one record a row. Variant 1 shows block 1 plainly, block 2
// with the menu on rows 24 and 25, blocks 3 to 6 for the four phases;
// variant 2 shows block 1.
#include <string>

#include "course/layout_context.h"
#include "frame/basic.h"

namespace authoring::layout {

namespace {

constexpr int pane_rows = 23;  // rows 2 to 24
constexpr int menu_rows = 22;  // row 24 holds "BAD SELECTION PLEASE TRY AGAIN"

// Column 79, where a coded display puts the 40th character of a record, is
// not cleared with the pane: in the menu's texts, shown one after the other,
// a character there stays beside the texts that follow.
constexpr std::size_t uncleared_position = 39;

void check_block(Context& context, const std::vector<SourcedLine>& lines, const std::string& name,
                 bool coded, int rows, const std::string& limit, bool followed = false) {
  for (const SourcedLine& line : lines) {
    if (followed && line.text.size() > uncleared_position && line.text[uncleared_position] != ' ')
      context.warn(line.record, name +
                                    " puts its 40th character in column 79, which is not "
                                    "cleared with the pane: it stays beside the texts shown "
                                    "after it");
    context.warn_unfilled(line.record, line.text, name);
    for (const char c : line.text) {
      const auto code = static_cast<unsigned char>(c);
      if (coded && code > 231) {
        context.warn(line.record, name + " holds the character " + std::to_string(code) +
                                      ", which switches the text to black (the colour codes "
                                      "are 229, 230 and 231)");
        break;
      }
      if (!coded && code >= 229 && code <= 231) {
        context.warn(line.record, name + " is shown plainly: its colour code " +
                                      std::to_string(code) + " appears as a character");
        break;
      }
    }
  }
  const int n = static_cast<int>(lines.size());
  if (n > rows) context.warn(lines.front().record, name + " has " + lines_text(n) + "; " + limit);
}

}  // namespace

void check_call_phase_overview(Context& context) {
  const int variant = frame::variant_number(context.arg(1));
  if (variant != 1 && variant != 2) return;
  const std::string pane = "the pane holds 23 (rows 2 to 24)";
  int record = context.first();
  if (variant == 2) {
    check_block(context, read_to_marker(context, record), "the text", true, pane_rows, pane);
    return;
  }
  check_block(context, read_to_marker(context, record), "the introduction", false, pane_rows, pane);
  check_block(context, read_to_marker(context, record), "the menu text", true, menu_rows,
              "it must end by row 23, above the menu's message on row 24", true);
  for (int phase = 1; phase <= 4; ++phase) {
    const std::string name = "the text of phase " + std::to_string(phase);
    if (record > context.last()) {
      context.warn_run(name + " (text block " + std::to_string(phase + 2) +
                       ") is empty: the run's records end before it");
      continue;
    }
    check_block(context, read_to_marker(context, record), name, true, pane_rows, pane, true);
  }
}

}  // namespace authoring::layout

#include "matching.h"

#include "frame/basic.h"

namespace matching {

using namespace frame::cells;

namespace {

constexpr Layout wide_layout{{0, 8, 8}, {0, 3, 42}, {0, 20, 20}};
constexpr Layout graphics_layout{{0, 2, 14}, {0, 3, 3}, {0, 11, 23}};
// The question ends in column 74 and the digit is echoed in column 76; the
// texts end in column 79.
constexpr Places wide_places{74, 76, 79, 79};
// On 40 columns the same arrangement ends in column 39, so that nothing is
// printed in the last column of row 25 (that would scroll the screen).
constexpr Places graphics_places{37, 39, 39, 39};

}  // namespace

Matching::Matching(frame::Context& context)
    : context_(context), console_(context.console), block_(context.block) {}

void Matching::run() {
  delay_count_ = 1500;
  wide_ = block_.str(module_arg[1]) == "80";
  layout_ = wide_ ? wide_layout : graphics_layout;
  places_ = wide_ ? wide_places : graphics_places;
  build_headings();
  text_ = read_matching_text([this](int n) { return console_.read_record(n); },
                             block_.integer(first_record), block_.integer(last_record));
  if (wide_) {
    if (frame::start_pause(context_)) return;
    draw_wide_screen();
  } else {
    draw_graphics_screen();
  }
  show_items();
  question_loop();
  text_colours(7, 0);
}

}  // namespace matching

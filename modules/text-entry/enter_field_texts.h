// The exercise: each field is edited until it holds something other than
// blanks, and its text (trailing blanks cut) becomes subst(8), subst(9), ...
#pragma once

#include "frame/block.h"
#include "frame/console.h"

namespace text_entry {

void enter_field_texts(frame::Console& console, frame::Block& block);

}  // namespace text_entry

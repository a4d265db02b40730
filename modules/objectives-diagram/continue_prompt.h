// The wait for Space between the text blocks: the prompt of prompt_list
// chosen by prompt_index, ending in column 38 of row 25, erased afterwards.
#pragma once

#include "frame/block.h"
#include "frame/console.h"

namespace objectives_diagram {

void continue_prompt(frame::Console& console, const frame::Block& block);

}  // namespace objectives_diagram

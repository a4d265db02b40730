// The lesson text above the diagram: one text block a step, each bringing up
// the label of its step, with the continue prompt between them.
#pragma once

#include "diagram.h"
#include "frame/block.h"
#include "frame/console.h"

namespace objectives_diagram {

void show_text_blocks(frame::Console& console, const frame::Block& block, frame::Point base,
                      const Labels& labels);

}  // namespace objectives_diagram

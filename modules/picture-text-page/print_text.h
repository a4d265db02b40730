// The lesson text of the page: records first_record to last_record, one a row
// from the controller's row and column on, each cut at screen column 39. An
// asterisk shows the small picture; a code above 228 switches the text colour
// (229 to 231: colours 1 to 3) and shows as a blank.
#pragma once

#include <cstdint>
#include <span>

#include "frame/block.h"
#include "frame/console.h"

namespace picture_text_page {

void print_text(frame::Console& console, frame::Block& block,
                std::span<const std::uint8_t> picture);

}  // namespace picture_text_page

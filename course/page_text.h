// A page's text as the controller shows it: its lines filled and folded to
// the width of its screen.
#pragma once

#include <string>
#include <vector>

#include "course/course.h"
#include "frame/block.h"

namespace controller {

// The page's lines as they are shown: filled and folded to the page width.
std::vector<std::string> page_lines(const frame::Block& block, const Page& page);

// Lines folded at their last blank within `width`; continuation lines start
// with one blank.
std::vector<std::string> fold_lines(const std::vector<std::string>& lines, int width);

// Columns of the page's screen.
int page_columns(const Page& page);

}  // namespace controller

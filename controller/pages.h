// The controller's own screens: a page of text with its prompt, and the
// scenario questions.
#pragma once

#include <string>
#include <vector>

#include "controller/course.h"
#include "frame/block.h"
#include "frame/console.h"

namespace controller {

// Clears the page's screen and shows its lines (placeholders filled now),
// pictures and prompt. Returns prompt_pos: where the prompt stands.
std::string show_page(frame::Console& console, frame::Block& block, const Page& page);

// The page's lines as they are shown: filled and folded to the page width.
std::vector<std::string> page_lines(const frame::Block& block, const Page& page);

// Lines folded at their last blank within `width`; continuation lines start
// with one blank.
std::vector<std::string> fold_lines(const std::vector<std::string>& lines, int width);

// Columns of the page's screen.
int page_columns(const Page& page);

// Asks every question on one page and puts the answers into their scenario
// cells.
void ask_questions(frame::Console& console, frame::Block& block, const Course& course);

}  // namespace controller

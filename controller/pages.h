// The controller's own screens: a page of text with its prompt, and the
// scenario questions.
#pragma once

#include <string>
#include <vector>

#include "course/course.h"
#include "course/page_text.h"
#include "frame/block.h"
#include "frame/console.h"

namespace controller {

// Clears the page's screen and shows its lines (placeholders filled now),
// pictures and prompt. Returns prompt_pos: where the prompt stands.
std::string show_page(frame::Console& console, frame::Block& block, const Page& page);

// Asks every question on one page and puts the answers into their scenario
// cells.
void ask_questions(frame::Console& console, frame::Block& block, const Course& course);

}  // namespace controller

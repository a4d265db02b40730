// The printed report. Every printer operation is checked: the first one that
// fails ends the printing, and its status comes back to the main sequence.
#pragma once

#include "frame/console.h"
#include "report_state.h"

namespace report {

// A form feed, with no line end.
frame::PrinterStatus print_form_feed(SalesCallReport& report);

// One empty line, then every line of the line list cut to 75 characters.
frame::PrinterStatus print_lines(SalesCallReport& report);

// 23 empty lines, the framed title with the learner's name and line, and a
// form feed.
frame::PrinterStatus print_cover_page(SalesCallReport& report);

// Blocks 1 and 2, a star line, four sections of a block and its answer
// block, a star line and block 7.
frame::PrinterStatus print_body(SalesCallReport& report);

}  // namespace report

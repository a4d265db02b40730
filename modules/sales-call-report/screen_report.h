// The report on the screen, shown when the printer failed: the same blocks and
// answers as on paper, a section at a time, behind a continue prompt.
#pragma once

#include "report_state.h"

namespace report {

// Shows the prompt of prompt_list(prompt_index) at the right end of row 25,
// waits for the Space bar, erases the prompt and clears the screen.
void continue_prompt(SalesCallReport& report);

// The lines of the line list from column 4, one row each, cut to 75
// characters, in the given foreground colour.
void show_lines(SalesCallReport& report, int colour);

// The whole screen report, from the first block on.
void show_screen_report(SalesCallReport& report);

}  // namespace report

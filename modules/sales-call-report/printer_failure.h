// What happens when a printer operation fails.
#pragma once

#include "frame/console.h"
#include "report_state.h"

namespace report {

// True for the printer's own failure codes: time-out, device fault, out of
// paper, device unavailable.
bool is_printer_failure(frame::PrinterStatus status);

// A printer failure: the 80-column screen, cleared, with the message that the
// results follow on the screen; printer_failed is set. Any other code: the
// lines "error #" with the code and "line  #" with the failing step are
// printed at the cursor, and the program stops with a fault (the next
// program is not started).
void handle_printer_failure(SalesCallReport& report, frame::PrinterStatus status);

}  // namespace report

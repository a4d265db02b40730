// The sales call report: prints the cover page and the report body; after a
// printer failure it shows the report on the screen instead.
#pragma once

#include "frame/module.h"

namespace report {

// The exercise: everything between the controller's pause and the start of
// next_program.
void run_report(frame::Context& context);

}  // namespace report

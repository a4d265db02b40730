// The helper's side of a print job (platform/print_helper.h): the destination
// opened, then each frame of standard input handed to it, each step answered
// with a status line on standard output.
#pragma once

#include "platform/print_helper.h"
#include "tools/print/destination.h"

namespace print {

// One status line on standard output.
void answer(const platform::PrintStatus& status);

// Runs the whole job into `out`; the exit status of the helper.
int run_job(Destination& out);

}  // namespace print

// A run starts its first program as though the program before it had handed
// over to it. The course controller takes the session's last program for one
// that handed back to it; when that program did not hand over (the keys ran
// out at one of its waits, it stopped with a fault, it ended, its run was
// stopped or killed), nothing was handed to anyone, and a run that starts the
// controller first makes the session forget it: the controller then starts
// the program again instead of going on after it.
#pragma once

#include <string_view>

#include "platform/session.h"

namespace tools {

// When `first` (the program the run starts) is the course controller: true
// when the session was changed.
bool forget_program_cut_short(platform::Session& session, std::string_view first);

}  // namespace tools

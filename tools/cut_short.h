// A run starts its first program as though the program before it had handed
// over to it. When the session's last program did not hand over (the keys ran
// out at one of its waits, it stopped with a fault, it ended, its run was
// stopped or killed), nothing was handed to anyone: the session forgets that
// program, so that the program started first, the course controller above
// all, never takes the cut for a hand-back.
#pragma once

#include "platform/session.h"

namespace tools {

// True when the session was changed.
bool forget_program_cut_short(platform::Session& session);

}  // namespace tools

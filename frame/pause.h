// The pause protocol: the wait the controller left pending on its last screen.
#pragma once

#include <string>

#include "frame/block.h"
#include "frame/console.h"

namespace frame {

// Waits for the key that pause_mode asks for, records a quit request in
// quit_flag, erases the controller's prompt and sets pause_mode to 0.
void pause(Console& console, Block& block);

// Waits for one key and returns it with a-z folded to A-Z; an extended key
// keeps its two characters.
std::string wait_key_upper(Console& console);

}  // namespace frame

// The cells a lesson program writes, kept as they were when the controller
// started it, so that a run of it cut short (the keys ran out at one of its
// waits, a fault, a stop) starts again from the block it first had, not from
// what it left half done: a response half rewritten, a visit half counted.
//
// They are kept in the lower area past the second face slot, bytes that no
// program touches, so they travel with the block:
//   +0x0FD4  4  mark "CTLR"
//   +0x0FD8  2  the step whose program they were kept for
//   +0x0FDA  2  the length of what follows; 0xFFFF: too much to keep
//   +0x0FDC     status_table (256 bytes) and visit_count (4) as they stand,
//               then subst, saved_answer, answer_line, block_lines and
//               scratch_word, each a 2-byte length and its characters
// Numbers are little-endian.
#pragma once

#include "frame/block.h"

namespace controller {

// Keeps the cells as they are now, for the program of `step`.
void keep_for_restart(frame::Block& block, int step);

// Puts back the cells kept for the program of `step`; false when none were
// kept for it (the block is left as it is).
bool restore_for_restart(frame::Block& block, int step);

}  // namespace controller

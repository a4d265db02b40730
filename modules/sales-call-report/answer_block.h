// The answer block: the learner's saved answer of one section, folded.
#pragma once

#include "report_state.h"

namespace report {

// Puts "You responded:" and saved_answer(n), folded to 50 characters, into
// the line list, every line behind five blanks.
void build_answer_block(SalesCallReport& report, int n);

}  // namespace report

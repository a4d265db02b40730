// Reading a text block of the lesson text into the line list.
#pragma once

#include "report_state.h"

namespace report {

// Reads the block that starts at the current record into the line list: an
// all-blank record is an empty line; any other record and the one after it
// make one line, prefixed with its item number ("<" records) or five blanks.
// Stops at a ">" record or at last_record, with the current record on it.
void read_text_block(SalesCallReport& report);

// Reads the block at the current record and moves past the record that
// ended it, so that the next block starts after it.
void read_next_block(SalesCallReport& report);

}  // namespace report

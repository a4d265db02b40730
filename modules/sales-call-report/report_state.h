// The state of one run of the sales call report; it starts afresh at every run.
#pragma once

#include "frame/block.h"
#include "frame/console.h"
#include "frame/lesson_text.h"
#include "layout.h"

namespace report {

// The steps of the main sequence, as reported after "line  #" when the
// printer fails with a code the report does not know.
enum class Step : int {
  opening_form_feed = 3,
  report_pages = 4,  // the cover page and the body
  closing_form_feed = 6,
};

struct SalesCallReport {
  SalesCallReport(frame::Console& on, frame::Block& of)
      : console(on), block(of), lines(of, line_capacity) {}

  frame::Console& console;
  frame::Block& block;
  frame::LineList lines;  // elements 1 to 85; line_count in the block
  int record = 0;         // the record the text reader reads next
  int item = 0;           // the next item number of the block being read
  bool printer_failed = false;
  int section = 0;  // the answer section, 1 to 4
  Step step = Step::opening_form_feed;
};

}  // namespace report

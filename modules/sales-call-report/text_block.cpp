/*
 * Turns records of the lesson text into the lines of report.lines. report.record is both input and
 * result: it ends on the record that closed the block, which read_next_block then skips. Reading a
 * block empties the line list and restarts the item numbers at 1, so a block must be used before
 * the next is read.
 */
#include "text_block.h"

#include <string>

#include "frame/fault.h"

namespace report {

namespace {

using frame::cells::last_record;

void add_line(SalesCallReport& report, std::string line) {
  const int n = report.lines.count() + 1;
  if (n > line_capacity)
    frame::fault("read text block: the block that ends at record " + std::to_string(report.record) +
                 " has more than " + std::to_string(line_capacity) + " lines");
  report.lines[n] = std::move(line);
  report.lines.set_count(n);
}

// The record is read only while the block may go on: a block that reaches
// last_record stops there without looking at the records beyond it.
bool block_goes_on(SalesCallReport& report, std::string& record) {
  if (report.record >= report.block.integer(last_record)) return false;
  record = report.console.read_record(report.record);
  // An empty record has a null character at index 0, so the block goes on and the record counts as
  // blank.
  return record[0] != '>';
}

}  // namespace

void read_text_block(SalesCallReport& report) {
  report.item = 1;
  report.lines.set_count(0);
  std::string record;
  while (block_goes_on(report, record)) {
    if (record.find_first_not_of(' ') == std::string::npos) {
      add_line(report, " ");
      ++report.record;
      continue;
    }
    std::string line = plain_prefix();
    if (record[0] == '<') line = item_prefix(report.item++);
    line += trim_end(std::string_view(record).substr(1));
    ++report.record;
    line += report.console.read_record(report.record);
    add_line(report, std::move(line));
    ++report.record;
  }
}

void read_next_block(SalesCallReport& report) {
  read_text_block(report);
  // After a stop at last_record this goes beyond it, and a further read gives an empty list.
  ++report.record;
}

}  // namespace report

/*
 * Sends the report to the printer line by line and hands back the first status that is not ok.
 * Text blocks and answers pass through the same line list: read_next_block or build_answer_block
 * fills it and print_lines prints it, so each filling must be printed before the next. The blocks
 * are read in sequence from report.record, which makes the order of the calls in print_body the
 * order of the report.
 */
#include "paper.h"

#include <string>

#include "answer_block.h"
#include "text_block.h"

namespace report {

namespace {

using frame::PrinterStatus;
using namespace frame::cells;

constexpr int sections = 4;

PrinterStatus print_line(SalesCallReport& report, std::string_view text) {
  return report.console.lprint(text, true);
}

PrinterStatus print_next_block(SalesCallReport& report) {
  read_next_block(report);
  return print_lines(report);
}

PrinterStatus print_star_line(SalesCallReport& report) {
  if (const auto status = print_line(report, ""); status != PrinterStatus::ok) return status;
  return print_line(report, star_line(32));
}

PrinterStatus print_section(SalesCallReport& report) {
  if (const auto status = print_next_block(report); status != PrinterStatus::ok) return status;
  // Replaces the block in the line list, which is why that block was printed first.
  build_answer_block(report, report.section);
  if (const auto status = print_lines(report); status != PrinterStatus::ok) return status;
  if (const auto status = print_line(report, ""); status != PrinterStatus::ok) return status;
  // Section 4 gets no separator, since print_body follows it with the star line.
  if (report.section < sections) return print_line(report, section_separator());
  return PrinterStatus::ok;
}

}  // namespace

PrinterStatus print_form_feed(SalesCallReport& report) {
  return report.console.lprint("\f", false);
}

PrinterStatus print_lines(SalesCallReport& report) {
  // Comes before the count is looked at, so an empty block still prints one empty line.
  if (const auto status = print_line(report, ""); status != PrinterStatus::ok) return status;
  const int count = report.lines.count();
  for (int i = 1; i <= count; ++i)
    if (const auto status = print_line(report, cut_line(report.lines[i]));
        status != PrinterStatus::ok)
      return status;
  return PrinterStatus::ok;
}

PrinterStatus print_cover_page(SalesCallReport& report) {
  for (int i = 0; i < 23; ++i)
    if (const auto status = print_line(report, ""); status != PrinterStatus::ok) return status;
  const std::string name = report.block.str(scenario_4) + " " + report.block.str(scenario_5);
  for (const std::string& line : cover_lines(name, report.block.str(scenario_6)))
    if (const auto status = print_line(report, line); status != PrinterStatus::ok) return status;
  return print_form_feed(report);
}

PrinterStatus print_body(SalesCallReport& report) {
  // Sets the reading position once; each later block continues where the one before it stopped.
  report.record = report.block.integer(first_record);
  if (const auto status = print_next_block(report); status != PrinterStatus::ok) return status;
  if (const auto status = print_next_block(report); status != PrinterStatus::ok) return status;
  if (const auto status = print_star_line(report); status != PrinterStatus::ok) return status;
  // The state's own field is the counter because print_section takes the answer number from it. It
  // stays at the failing section on an early return and is 5 after a full run.
  for (report.section = 1; report.section <= sections; ++report.section)
    if (const auto status = print_section(report); status != PrinterStatus::ok) return status;
  if (const auto status = print_star_line(report); status != PrinterStatus::ok) return status;
  return print_next_block(report);
}

}  // namespace report

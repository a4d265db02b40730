/*
 * Sorts a failed printer status into two outcomes. For a known failure it replaces the screen with
 * a message and sets printer_failed in the shared state; for another code it prints the code and
 * step and ends in a fault. The step must therefore be up to date before each printer operation.
 */
#include "printer_failure.h"

#include <array>
#include <string>

#include "frame/basic.h"
#include "frame/fault.h"

namespace report {

namespace {

using frame::PrinterStatus;

constexpr std::array<std::string_view, 8> failure_message{
    "A printer error has been detected,",  "and you will be unable to receive",
    "a print-out.  However, your",         "results will be shown from the",
    "beginning on the screen.  Refer to",  "Worksheet 6, Questions to Identify",
    "Customer Objectives, in the Program", "Guide to record these results.",
};
constexpr int message_row = 12;
constexpr int message_column = 20;

void show_failure_message(frame::Console& console) {
  console.screen(frame::ScreenMode::text);
  console.width(80);
  console.cls();
  // The eight lines take rows 12 to 19, all starting in column 20.
  int row = message_row;
  for (const std::string_view line : failure_message) {
    console.locate(row++, message_column);
    console.print(line, true);
  }
}

}  // namespace

bool is_printer_failure(PrinterStatus status) {
  // A value outside the listed ones matches no case and also gives false, as ok does, so
  // handle_printer_failure must not be called with ok.
  switch (status) {
    case PrinterStatus::device_timeout:
    case PrinterStatus::device_fault:
    case PrinterStatus::out_of_paper:
    case PrinterStatus::device_unavailable:
      return true;
    case PrinterStatus::ok:
      break;
  }
  return false;
}

void handle_printer_failure(SalesCallReport& report, PrinterStatus status) {
  if (is_printer_failure(status)) {
    show_failure_message(report.console);
    report.printer_failed = true;
    return;
  }
  const int code = static_cast<int>(status);
  const int step = static_cast<int>(report.step);
  report.console.print("error #" + frame::str_of(code), true);
  report.console.print("line  #" + frame::str_of(step), true);
  frame::fault("print report: the printer failed with the unknown code " + std::to_string(code) +
               " at step " + std::to_string(step));
}

}  // namespace report

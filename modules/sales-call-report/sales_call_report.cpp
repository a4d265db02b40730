#include "sales_call_report.h"

#include "paper.h"
#include "printer_failure.h"
#include "report_state.h"
#include "screen_report.h"

namespace report {

namespace {

using frame::PrinterStatus;

// The opening form feed, the cover page and the body; the first failure ends
// the printing.
PrinterStatus print_report(SalesCallReport& report) {
  report.step = Step::opening_form_feed;
  if (const auto status = print_form_feed(report); status != PrinterStatus::ok) return status;
  report.step = Step::report_pages;
  if (const auto status = print_cover_page(report); status != PrinterStatus::ok) return status;
  return print_body(report);
}

}  // namespace

void run_report(frame::Context& context) {
  SalesCallReport report(context.console, context.block);
  PrinterStatus status = print_report(report);
  if (status == PrinterStatus::ok) {
    report.step = Step::closing_form_feed;
    status = print_form_feed(report);
  }
  // An unknown code stops the program here; a printer failure leaves the
  // learner the report on the screen.
  if (status != PrinterStatus::ok) handle_printer_failure(report, status);
  if (report.printer_failed) {
    show_screen_report(report);
    // The failure message switched the screen to 80 columns.
    context.hand_back = frame::HandBack::wide;
    context.console.color(15);
  }
}

}  // namespace report

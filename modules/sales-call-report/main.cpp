// Sales call report: prints the learner's report of the sales call, or shows
// it on the screen when the printer fails, and starts next_program.
#include "frame/module.h"
#include "sales_call_report.h"

int main() {
  frame::run_module({"sales-call-report", frame::StartPause::at_start, frame::HandBack::narrow},
                    report::run_report);
}

// A printer code the report does not know: the two error lines at the cursor
// and a stop without starting the next program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frame/module.h"
#include "frame/test_console.h"
#include "sales_call_report.h"
#include "testsupport/screen.h"

namespace report {
namespace {

using frame::PrinterStatus;
using testsupport::trimmed;

// The scratch session's console, except that the printer answers the
// failing_call-th operation with `code`.
class OddPrinterConsole : public frame::Console {
 public:
  // Keeps only a reference, so the real console must outlive this one. failing_call counts from 1.
  OddPrinterConsole(frame::Console& real, int failing_call, int code)
      : real_(real), failing_call_(failing_call), code_(code) {}

  // The lprint calls so far, the failing one included.
  int calls() const { return calls_; }

  // Apart from lprint, the overrides pass their calls on, so what the report shows and stores can
  // be checked on the scratch session.
  frame::Block& block() override { return real_.block(); }
  void screen(frame::ScreenMode mode) override { real_.screen(mode); }
  void width(int columns) override { real_.width(columns); }
  void color(std::optional<int> fg, std::optional<int> bg, std::optional<int> border) override {
    real_.color(fg, bg, border);
  }
  void graphics_color(std::optional<int> bg, std::optional<int> palette) override {
    real_.graphics_color(bg, palette);
  }
  void cls() override { real_.cls(); }
  void locate(std::optional<int> row, std::optional<int> column, std::optional<bool> visible,
              std::optional<int> start, std::optional<int> stop) override {
    real_.locate(row, column, visible, start, stop);
  }
  int cursor_row() const override { return real_.cursor_row(); }
  int cursor_column() const override { return real_.cursor_column(); }
  int columns() const override { return real_.columns(); }
  frame::ScreenMode mode() const override { return real_.mode(); }
  void print(std::string_view text, bool line_end) override { real_.print(text, line_end); }
  void store_byte(int location, int value) override { real_.store_byte(location, value); }
  void line(std::optional<frame::Point> from, frame::Point to, std::optional<int> colour,
            frame::Shape shape) override {
    real_.line(from, to, colour, shape);
  }
  void paint(frame::Point seed, int colour, int border) override {
    real_.paint(seed, colour, border);
  }
  void put_image(frame::Point at, std::span<const std::uint8_t> picture) override {
    real_.put_image(at, picture);
  }
  std::vector<std::uint8_t> load_picture(std::string_view name, std::size_t capacity) override {
    return real_.load_picture(name, capacity);
  }
  std::string inkey() override { return real_.inkey(); }
  std::string wait_key() override { return real_.wait_key(); }
  void discard_waiting_keys() override { real_.discard_waiting_keys(); }
  std::string input_keys(int n) override { return real_.input_keys(n); }
  void set_function_key(int n, std::string_view text) override { real_.set_function_key(n, text); }
  void beep() override { real_.beep(); }
  void play(std::string_view tune) override { real_.play(tune); }
  void delay(long steps) override { real_.delay(steps); }
  std::string read_record(int n) override { return real_.read_record(n); }
  PrinterStatus lprint(std::string_view text, bool line_end) override {
    // The count goes up before the comparison: with failing_call_ 2 the first call is passed on
    // and the second returns the code without reaching the real console. Later calls would be
    // passed on again, which is why the test also checks the number of calls.
    if (++calls_ == failing_call_) return static_cast<PrinterStatus>(code_);
    return real_.lprint(text, line_end);
  }
  [[noreturn]] void start_program(std::string_view name) override {
    real_.start_program(name);
    // A [[noreturn]] function must not come back to its caller; abort keeps that true if the real
    // call returns. An exception thrown by the real call leaves before this line.
    std::abort();
  }
  [[noreturn]] void end_program() override {
    real_.end_program();
    std::abort();
  }
  [[noreturn]] void stop_with_fault(std::string_view program, std::string_view message) override {
    real_.stop_with_fault(program, message);
    std::abort();
  }

 private:
  frame::Console& real_;
  int failing_call_ = 0;
  int code_ = 0;
  int calls_ = 0;
};

// One unknown code at one point of the printing. The number in the second error line follows the
// step: 3 while the opening form feed is printed, 4 for the report pages.
struct OddCase {
  int failing_call;  // the printer operation that fails
  int code;
  const char* error;  // the two lines the program leaves at the cursor
  const char* line;
};

// Follows a code from lprint through print_report, which returns at the first status other than
// ok, to handle_printer_failure in run_report. The stop has to leave run_frame as a Fault, so
// neither the screen report nor the hand-back is reached.
TEST(UnknownPrinterCode, ReportsCodeAndStepAtTheCursorAndStops) {
  const OddCase cases[] = {
      {1, 57, "error # 57", "line  # 3"},  // the opening form feed
      {2, 3, "error # 3", "line  # 4"},    // the first line of the cover page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // A new session and console for each case, so the call count starts at 0 and no error lines
    // are left from the case before.
    frame::testing::TestConsole scratch;
    OddPrinterConsole console(scratch.console(), c.failing_call, c.code);
    frame::Block& block = scratch.block();
    // A hand-back would change pause_mode and prompt_pos. The known values here let the checks at
    // the end show that it did not take place.
    block.set(frame::cells::exit_pause_mode, 1);
    block.set(frame::cells::prompt_pos, "2510");
    // The override of locate declares no default arguments, so the call with two arguments has to
    // go through the base class.
    frame::Console& screen = console;
    // The error lines start at the cursor, so this row decides that they are expected in rows 5
    // and 6.
    screen.locate(5, 1);
    frame::Context context{console, block};
    EXPECT_THROW(frame::run_frame(
                     {"sales-call-report", frame::StartPause::at_start, frame::HandBack::narrow},
                     context, run_report),
                 frame::Fault);
    EXPECT_EQ(console.calls(), c.failing_call);  // nothing more goes to the printer
    EXPECT_EQ(trimmed(scratch.row(5)), c.error);
    EXPECT_EQ(trimmed(scratch.row(6)), c.line);
    EXPECT_EQ(scratch.row(12), std::string(80, ' '));  // no printer failure message
    // No hand-back: the program stopped before its last steps.
    EXPECT_EQ(block.str(frame::cells::prompt_pos), "2510");
    // The 1 in exit_pause_mode has not become the pause mode.
    EXPECT_EQ(block.num(frame::cells::pause_mode), 0.0);
  }
}

}  // namespace
}  // namespace report

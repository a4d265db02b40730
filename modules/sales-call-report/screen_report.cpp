/*
 * Walks the lesson text from first_record on and shows it block by block behind a prompt for the
 * Space bar. report.record is the shared reading position: read_next_block fills report.lines and
 * moves it on, so the calls must stay in the order of the blocks in the text. show_lines prints
 * whatever the line list holds at that moment.
 */
#include "screen_report.h"

#include <string>

#include "answer_block.h"
#include "text_block.h"

namespace report {

namespace {

using namespace frame::cells;

constexpr int light_green = 10;
constexpr int light_blue = 9;
constexpr int white = 15;
constexpr int sections = 4;

void show_next_block(SalesCallReport& report, int colour) {
  read_next_block(report);
  show_lines(report, colour);
}

}  // namespace

void continue_prompt(SalesCallReport& report) {
  frame::Console& console = report.console;
  console.color(white);
  const std::string prompt = report.block.str(prompt_list[report.block.integer(prompt_index)]);
  // The prompt ends in column 79: one of 20 characters starts at column 60.
  const int column = 80 - static_cast<int>(prompt.size());
  console.locate(25, column);
  console.print(prompt, false);
  do {
    // Keys typed ahead are dropped before each wait, so a Space pressed too early does not skip a
    // screen.
    console.discard_waiting_keys();
  } while (console.wait_key() != " ");
  console.locate(25, column);
  console.print(std::string(prompt.size(), ' '), false);
  console.cls();
}

void show_lines(SalesCallReport& report, int colour) {
  frame::Console& console = report.console;
  console.color(colour);
  const int count = report.lines.count();
  for (int i = 1; i <= count; ++i) {
    console.locate(console.cursor_row(), 4);
    console.print(cut_line(report.lines[i]), true);
  }
}

void show_screen_report(SalesCallReport& report) {
  frame::Console& console = report.console;
  // Starts over at the first block, wherever the record stood before.
  report.record = report.block.integer(first_record);
  continue_prompt(report);
  show_next_block(report, light_green);
  show_next_block(report, light_blue);
  for (report.section = 1; report.section <= sections; ++report.section) {
    continue_prompt(report);
    show_next_block(report, light_blue);
    console.print("", true);
    build_answer_block(report, report.section);
    show_lines(report, light_green);
  }
  continue_prompt(report);
  show_next_block(report, light_blue);
}

}  // namespace report

// A console that holds lesson text records in memory, for the targets that
// read a lesson text: every other service is a fault, since the code under
// test must not reach the screen, keyboard or printer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/console.h"
#include "frame/fault.h"
#include "frame/lesson_text.h"

namespace fuzz {

class RecordConsole final : public frame::Console {
 public:
  // Record n is the n-th slice of 40 bytes of the text, a short last one
  // padded with blanks.
  void set_records(std::string_view text) {
    records_.clear();
    for (std::size_t at = 0; at < text.size(); at += frame::record_length) {
      std::string record(text.substr(at, frame::record_length));
      record.resize(frame::record_length, ' ');
      records_.push_back(std::move(record));
    }
  }
  int record_count() const { return static_cast<int>(records_.size()); }

  frame::Block& block() override { return block_; }
  std::string read_record(int n) override {
    if (n < 1 || n > record_count()) frame::fault("read record: record " + std::to_string(n));
    return records_[static_cast<std::size_t>(n - 1)];
  }

  void screen(frame::ScreenMode) override { none(); }
  void width(int) override { none(); }
  void color(std::optional<int>, std::optional<int>, std::optional<int>) override { none(); }
  void graphics_color(std::optional<int>, std::optional<int>) override { none(); }
  void cls() override { none(); }
  void locate(std::optional<int>, std::optional<int>, std::optional<bool>, std::optional<int>,
              std::optional<int>) override {
    none();
  }
  int cursor_row() const override { return 1; }
  int cursor_column() const override { return 1; }
  int columns() const override { return 80; }
  frame::ScreenMode mode() const override { return frame::ScreenMode::text; }
  void print(std::string_view, bool) override { none(); }
  void store_byte(int, int) override { none(); }
  void line(std::optional<frame::Point>, frame::Point, std::optional<int>, frame::Shape) override {
    none();
  }
  void paint(frame::Point, int, int) override { none(); }
  void put_image(frame::Point, std::span<const std::uint8_t>) override { none(); }
  std::vector<std::uint8_t> load_picture(std::string_view, std::size_t) override { none(); }
  std::string inkey() override { none(); }
  std::string wait_key() override { none(); }
  void discard_waiting_keys() override { none(); }
  std::string input_keys(int) override { none(); }
  void set_function_key(int, std::string_view) override { none(); }
  void beep() override { none(); }
  void play(std::string_view) override { none(); }
  void delay(long) override { none(); }
  frame::PrinterStatus lprint(std::string_view, bool) override { none(); }
  [[noreturn]] void start_program(std::string_view) override { none(); }
  [[noreturn]] void end_program() override { none(); }
  [[noreturn]] void stop_with_fault(std::string_view, std::string_view) override { none(); }

 private:
  [[noreturn]] static void none() { frame::fault("not a service of the record console"); }
  frame::Block block_;
  std::vector<std::string> records_;
};

}  // namespace fuzz

// A console of the virtual PC on a scratch session, for the frame's tests:
// the same console a learner's program gets, with a key script.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/pc_console.h"
#include "platform/screen.h"

namespace frame::testing {

class TestConsole {
 public:
  explicit TestConsole(const std::string& keys = "", int columns = 80,
                       const std::string& printer = "") {
    folder_ = std::filesystem::temp_directory_path() /
              ("frame-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter()));
    std::filesystem::create_directories(folder_);
    platform::Session session = platform::new_session();
    session.key_script = keys;
    session.printer = printer.empty() ? "file:" + (folder_ / "printer.prn").string() : printer;
    if (columns == 40) platform::select_text_screen(session.machine, 40);
    if (columns == 0) platform::select_graphics_screen(session.machine);
    console_ = std::make_unique<platform::PcConsole>(folder_ / "test.session", std::move(session),
                                                     platform::RunOptions{}, 0, "test");
  }
  ~TestConsole() {
    console_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  frame::Console& console() { return *console_; }
  platform::PcConsole& pc() { return *console_; }
  Block& block() { return console_->block(); }
  platform::Machine& machine() { return console_->machine(); }
  const std::filesystem::path& folder() const { return folder_; }

  // The characters of a text row (from 1), as many as the screen is wide.
  std::string row(int r) {
    const auto& m = console_->machine();
    std::string out;
    for (int c = 0; c < m.width; ++c)
      out += static_cast<char>(
          m.text[static_cast<std::size_t>((r - 1) * platform::max_columns + c)].character);
    return out;
  }
  std::uint8_t attribute(int r, int c) {
    return console_->machine()
        .text[static_cast<std::size_t>((r - 1) * platform::max_columns + (c - 1))]
        .attribute;
  }
  // Keys still waiting in the buffer.
  int buffered() const {
    const auto& m = console_->machine();
    return static_cast<int>(m.key_tail - m.key_head);
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path folder_;
  std::unique_ptr<platform::PcConsole> console_;
};

}  // namespace frame::testing

// The trace of a run: one JSON object a line, appended as it happens, so a
// kill leaves every line written before it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class Trace {
 public:
  Trace() = default;
  explicit Trace(const std::string& path);
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;
  ~Trace();

  bool active() const { return fd_ >= 0; }
  void start(std::string_view program);
  void key(std::string_view key_notation);
  // Texts are code page 437; they are written as UTF-8.
  void print(int row, int column, std::string_view text);
  void beep();
  void tune(std::string_view text);
  void delay(long steps);
  void printer(std::string_view bytes);
  // `reason` (UTF-8, may be empty) says what failed, where the printer knows.
  void printer_fault(int code, std::string_view reason = {});
  void fault(std::string_view message);

 private:
  void write_line(const std::string& line);
  int fd_ = -1;
};

}  // namespace platform

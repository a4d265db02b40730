// The trace of a run: one JSON object a line, appended to the trace file.
// Nothing is built when the run has no trace. The lines are gathered in the
// program and written in one go at every hand-over, fault and exit, and
// before the program waits for a key, so a kill loses at most the events
// since the last of these.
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
  // Writes what is gathered.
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

  // Writes the lines gathered so far to the trace file.
  void flush();

 private:
  void add_line(const std::string& line);
  int fd_ = -1;
  std::string pending_;
};

}  // namespace platform

// The printer: code page 437 bytes to a destination. file:PATH appends to a
// file; lp and lp:NAME hand the bytes to the system's print spooler (the lp
// command, started without a shell; NAME is letters, digits, "_", "-" and
// ".", not starting with "-", so that it cannot pass as an option);
// fail:CODE and fail:CODE@N let N bytes through (to the trace only) and then
// fail with CODE. Failures are the printer codes: 24 time-out, 25 device fault
// (a write error), 27 out of paper (no space left), 68 device unavailable (the
// destination cannot be opened).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frame/console.h"
#include "platform/trace.h"

namespace platform {

struct PrinterSpec {
  enum class Kind { file, spooler, fail } kind = Kind::file;
  std::string target;       // the file, or the spooler's printer name ("" = its default)
  int code = 0;             // fail: the failure code
  std::uint64_t limit = 0;  // fail: bytes let through before the failure
};

// Reads a destination; nullopt with `error` set when it is not one.
std::optional<PrinterSpec> parse_printer_spec(std::string_view spec, std::string& error);

class Printer {
 public:
  // printed_bytes counts the bytes taken in the session, across programs.
  Printer(std::string spec, std::uint64_t& printed_bytes, Trace& trace);
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  ~Printer();

  frame::PrinterStatus write(std::string_view bytes);
  // Ends a spooler job; called before a program start.
  void close();

 private:
  frame::PrinterStatus fail(frame::PrinterStatus status);
  frame::PrinterStatus open_destination();
  frame::PrinterStatus write_all(std::string_view bytes);

  std::string spec_text_;
  std::uint64_t& printed_;
  Trace& trace_;
  int fd_ = -1;
  pid_t spooler_ = -1;
};

}  // namespace platform

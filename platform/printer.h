// The printer: code page 437 bytes to a destination.
//   file:PATH           appends the bytes to a file
//   pdf:PATH            lays the printed pages out as a PDF at PATH (all the
//                       jobs printed to PATH make one document)
//   lp, lp:NAME         a job of the system's print spooler (its default
//                       printer, or NAME: letters, digits, "_", "-" and ".",
//                       not starting with "-"), sent as UTF-8 text
//   lp,raw, lp:NAME,raw the same with the code page 437 bytes as they are,
//                       for a printer that prints code page 437 itself
//   fail:CODE, fail:CODE@N
//                       let N bytes through (to the trace only) and then
//                       fail with CODE
// pdf: and lp go through the printing helper of the program directory
// (print_helper.h). Failures are the printer codes: 24 time-out, 25 device
// fault (a write error), 27 out of paper (no space left), 68 device
// unavailable (the destination cannot be opened: no such folder, no such
// printer, no spooler).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frame/console.h"
#include "platform/print_job.h"
#include "platform/trace.h"

namespace platform {

struct PrinterSpec {
  enum class Kind { file, pdf, spooler, fail } kind = Kind::file;
  std::string target;       // the file, or the spooler's printer name ("" = its default)
  bool raw = false;         // spooler: the code page 437 bytes as they are
  int code = 0;             // fail: the failure code
  std::uint64_t limit = 0;  // fail: bytes let through before the failure
};

// Reads a destination; nullopt with `error` set when it is not one.
std::optional<PrinterSpec> parse_printer_spec(std::string_view spec, std::string& error);

class Printer {
 public:
  // printed_bytes counts the bytes taken in the session, across programs;
  // `programs` is the program directory, which holds the printing helper.
  Printer(std::string spec, std::string programs, std::uint64_t& printed_bytes, Trace& trace);
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  ~Printer();

  frame::PrinterStatus write(std::string_view bytes);
  // For a file: printer, the size of its file now (nullopt for the others):
  // where a job starts.
  std::optional<std::uint64_t> job_start() const;
  // A job started at `size` of a file: printer was cut short: what it left
  // is taken back before the job is printed again.
  void take_back_to(std::uint64_t size);
  // Ends a job; called before a program start. False when the end of the
  // job failed (the document was not made).
  bool close();

 private:
  frame::PrinterStatus fail(frame::PrinterStatus status, std::string_view reason = {});
  frame::PrinterStatus open_file(const std::string& path);
  frame::PrinterStatus write_all(int fd, std::string_view bytes);
  // A PDF job cut short by a failure: nothing is made of it.
  void abandon_job();
  frame::PrinterStatus write_helper(const PrinterSpec& spec, std::string_view bytes);

  std::string spec_text_;
  std::string programs_;
  std::uint64_t& printed_;
  Trace& trace_;
  int fd_ = -1;
  PrintJob job_;
  int job_fd_ = -1;  // a PDF job's bytes file (print_helper.h)
};

}  // namespace platform

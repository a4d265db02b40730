/*
 * Carries the bytes of each printer operation to the destination a spec string names: a file
 * opened for append, a helper process, or a scripted failure. Printer::write() parses the spec on
 * each call, opens the destination if it is not open yet, and counts and traces the bytes once
 * they are taken. The file descriptor and the helper job stay open from one write to the next
 * until close() or the destructor ends them, and for a helper that end is when the document is
 * made. For a file, a size taken with job_start() before a job lets take_back_to() drop what was
 * appended since.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <vector>

namespace platform {

using frame::PrinterStatus;

namespace {

// Bounds each single wait in write_all(), so a long write that keeps moving may take longer than
// this in all.
constexpr int write_timeout_ms = 30000;

// The whole text must be one decimal number: "12x", "-1", an empty text and a value beyond 64 bits
// all give false.
bool parse_number(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Plain ranges keep the result independent of the locale; a space, a slash, a comma or an accented
// letter is refused.
bool printer_name(std::string_view name) {
  if (name.empty() || name.front() == '-') return false;
  for (const char c : name) {
    const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-' || c == '.';
    if (!fits) return false;
  }
  return true;
}

// A code without a case of its own, 25 among them, becomes a device fault, so an unexpected code
// from the helper still counts as a failure. Code 0 would too, which is why callers test for it
// first.
PrinterStatus status_of(int code) {
  switch (code) {
    case 24:
      return PrinterStatus::device_timeout;
    case 27:
      return PrinterStatus::out_of_paper;
    case 68:
      return PrinterStatus::device_unavailable;
    default:
      return PrinterStatus::device_fault;
  }
}

}  // namespace

// On nullopt `error` holds the text for the user; on success it is left as it was.
std::optional<PrinterSpec> parse_printer_spec(std::string_view spec, std::string& error) {
  PrinterSpec out;
  if (spec.starts_with("file:") || spec.starts_with("pdf:")) {
    const bool pdf = spec.starts_with("pdf:");
    out.kind = pdf ? PrinterSpec::Kind::pdf : PrinterSpec::Kind::file;
    out.target = std::string(spec.substr(pdf ? 4 : 5));
    if (out.target.empty()) {
      error = pdf ? "pdf: needs a path" : "file: needs a path";
      return std::nullopt;
    }
    return out;
  }
  if (spec == "lp" || spec.starts_with("lp:") || spec.starts_with("lp,")) {
    out.kind = PrinterSpec::Kind::spooler;
    std::string_view rest = spec.substr(2);
    // The suffix comes off before the name is read: "lp:office,raw" leaves ":office" and so the
    // name "office", while "lp,raw" leaves nothing and the target stays empty, meaning the default
    // printer.
    if (rest.ends_with(",raw")) {
      out.raw = true;
      rest.remove_suffix(4);
    }
    if (!rest.empty() && !rest.starts_with(':')) {
      error = "write lp, lp:PRINTER, lp,raw or lp:PRINTER,raw";
      return std::nullopt;
    }
    if (rest.starts_with(':')) {
      // The name goes to the spooler: it must not be able to pass as
      // anything but a printer's name.
      out.target = std::string(rest.substr(1));
      // An empty name fails here, so "lp:" is an error and not another way to write "lp".
      if (!printer_name(out.target)) {
        error =
            "a printer name is letters, digits, \"_\", \"-\" and \".\", not starting with \"-\"";
        return std::nullopt;
      }
    }
    return out;
  }
  if (spec.starts_with("fail:")) {
    std::string_view rest = spec.substr(5);
    const auto at = rest.find('@');
    std::uint64_t code = 0;
    if (at != std::string_view::npos && !parse_number(rest.substr(at + 1), out.limit)) {
      error = "after \"@\" comes the number of bytes printed before the failure";
      return std::nullopt;
    }
    // Without an "@", `at` is npos and substr(0, at) is the whole rest, so "fail:27" and
    // "fail:27@100" both give code 27.
    if (!parse_number(rest.substr(0, at), code) ||
        (code != 24 && code != 25 && code != 27 && code != 68)) {
      error = "the failure code is 24, 25, 27 or 68";
      return std::nullopt;
    }
    out.kind = PrinterSpec::Kind::fail;
    out.code = static_cast<int>(code);
    return out;
  }
  error =
      "write file:PATH, pdf:PATH, lp, lp:PRINTER (either with \",raw\"), fail:CODE or "
      "fail:CODE@N";
  return std::nullopt;
}

// Nothing is parsed or opened here: a bad spec shows up at the first write, as an unavailable
// device.
Printer::Printer(std::string spec, std::string programs, std::uint64_t& printed_bytes, Trace& trace)
    : spec_text_(std::move(spec)),
      programs_(std::move(programs)),
      printed_(printed_bytes),
      trace_(trace) {}

Printer::~Printer() {
  close();
}

// Traces the failure and hands the status back, so each failure should pass through here once. The
// cast relies on the enumerators having the printer codes as their values.
PrinterStatus Printer::fail(PrinterStatus status, std::string_view reason) {
  trace_.printer_fault(static_cast<int>(status), reason);
  return status;
}

PrinterStatus Printer::open_file(const std::string& path) {
  // O_NONBLOCK: a FIFO without a reader must not hang the program; the file
  // holds the learner's answers and is made readable by its owner only.
  fd_ =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd_ < 0) return fail(PrinterStatus::device_unavailable, path + ": " + std::strerror(errno));
  struct stat info {};
  // The check is made on the open descriptor, so it holds for the very file that will be written.
  if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return fail(PrinterStatus::device_unavailable, path + ": not a regular file");
  }
  return PrinterStatus::ok;
}

// A failure can come after part of the bytes has been written. Nothing is traced here; the caller
// does that.
PrinterStatus Printer::write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    pollfd ready{fd, POLLOUT, 0};
    const int polled = poll(&ready, 1, write_timeout_ms);
    if (polled == 0) return PrinterStatus::device_timeout;
    // Other poll errors fall through to the write, whose own error then decides the status.
    if (polled < 0 && errno == EINTR) continue;
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      if (errno == ENOSPC || errno == EDQUOT) return PrinterStatus::out_of_paper;
      return PrinterStatus::device_fault;
    }
    done += static_cast<std::size_t>(n);
  }
  return PrinterStatus::ok;
}

// Traces its own failures. Each failure also ends the job, so the next write starts a new helper.
PrinterStatus Printer::write_helper(const PrinterSpec& spec, std::string_view bytes) {
  if (!job_.running()) {
    std::vector<std::string> args;
    if (spec.kind == PrinterSpec::Kind::pdf) {
      args = {"pdf", spec.target};
    } else {
      args = {"lp", spec.target, spec.raw ? "raw" : "text"};
    }
    const std::string helper =
        (std::filesystem::path(programs_) / std::string(print_helper_name)).string();
    const PrintStatus opened = job_.start(helper, args);
    if (opened.code != 0) {
      job_.finish();
      return fail(status_of(opened.code), opened.reason);
    }
    if (spec.kind == PrinterSpec::Kind::pdf) {
      // The file the helper has just made empty for this job; a helper
      // that keeps no such file is sent frames.
      const std::string kept = pdf_bytes_path(spec.target);
      // This comes after the helper's first answer, since only then has it emptied the file.
      // Without O_CREAT a missing file is not made here, and job_fd_ stays at -1, which selects
      // frames below.
      job_fd_ = ::open(kept.c_str(),
                       O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
      struct stat info {};
      if (job_fd_ >= 0 && (fstat(job_fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(job_fd_);
        job_fd_ = -1;
      }
    }
  }
  if (job_fd_ >= 0) {
    // A helper that has failed or ended is heard at the next operation, as
    // its answer to a frame would be.
    if (const PrintStatus said = job_.check(); said.code != 0) {
      // Abandoned and not finished: an end-of-job frame would have the helper lay out a document
      // with bytes missing.
      abandon_job();
      return fail(status_of(said.code), said.reason);
    }
    if (const PrinterStatus written = write_all(job_fd_, bytes); written != PrinterStatus::ok) {
      abandon_job();
      return fail(written);
    }
    return PrinterStatus::ok;
  }
  const PrintStatus sent = job_.send(bytes);
  if (sent.code != 0) {
    job_.finish();
    return fail(status_of(sent.code), sent.reason);
  }
  return PrinterStatus::ok;
}

PrinterStatus Printer::write(std::string_view bytes) {
  std::string error;
  const auto spec = parse_printer_spec(spec_text_, error);
  if (!spec) return fail(PrinterStatus::device_unavailable, error);
  if (spec->kind == PrinterSpec::Kind::fail) {
    // The test keeps the unsigned subtraction from wrapping once the count has passed the limit.
    const std::uint64_t room = spec->limit > printed_ ? spec->limit - printed_ : 0;
    // With "fail:27@100" and 90 bytes printed, a write of 20 has room for 10: those are traced,
    // the count becomes 100 and the write fails with 27. A write of exactly 10 still succeeds, and
    // the next one with any bytes fails.
    if (room < bytes.size()) {
      if (room > 0) trace_.printer(bytes.substr(0, room));
      printed_ += room;
      return fail(static_cast<PrinterStatus>(spec->code));
    }
    printed_ += bytes.size();
    trace_.printer(bytes);
    return PrinterStatus::ok;
  }
  if (spec->kind == PrinterSpec::Kind::file) {
    if (fd_ < 0) {
      if (const PrinterStatus opened = open_file(spec->target); opened != PrinterStatus::ok)
        return opened;
    }
    // write_all() does not trace, so its failure goes through fail(); open_file() and
    // write_helper() have already traced theirs.
    if (const PrinterStatus written = write_all(fd_, bytes); written != PrinterStatus::ok)
      return fail(written);
  } else if (const PrinterStatus written = write_helper(*spec, bytes);
             written != PrinterStatus::ok) {
    return written;
  }
  printed_ += bytes.size();
  trace_.printer(bytes);
  return PrinterStatus::ok;
}

// Gives nullopt when the destination is not a file, and 0 when there is no regular file there yet,
// so that the whole of a file made later belongs to the job.
std::optional<std::uint64_t> Printer::job_start() const {
  std::string error;
  const auto spec = parse_printer_spec(spec_text_, error);
  if (!spec || spec->kind != PrinterSpec::Kind::file) return std::nullopt;
  struct stat info {};
  if (::stat(spec->target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

// With 500 from job_start() and a file of 800 bytes now, the last 300 are cut off. A file already
// at or below `size` is left alone, since ftruncate would pad it with zero bytes.
void Printer::take_back_to(std::uint64_t size) {
  std::string error;
  const auto spec = parse_printer_spec(spec_text_, error);
  if (!spec || spec->kind != PrinterSpec::Kind::file) return;
  const int fd = ::open(spec->target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) > size) {
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
      // Left as it is: the job is printed after what is there.
    }
  }
  ::close(fd);
}

// No end-of-job frame is sent, so the helper makes nothing of the bytes it has.
void Printer::abandon_job() {
  if (job_fd_ >= 0) ::close(job_fd_);
  job_fd_ = -1;
  job_.abandon();
}

// Returns false if a close or the helper's last step failed. Calling it again does nothing and
// gives true, as the descriptors are reset and the job has ended.
bool Printer::close() {
  bool whole = true;
  if (fd_ >= 0 && ::close(fd_) != 0) whole = false;
  fd_ = -1;
  // The kept bytes are closed before the job is finished, so a failed close is known while the
  // document can still be prevented.
  if (job_fd_ >= 0 && ::close(job_fd_) != 0) {
    // Bytes the file may not hold: no document is made of them.
    job_fd_ = -1;
    trace_.printer_fault(static_cast<int>(PrinterStatus::device_fault),
                         "the printed bytes were not kept");
    job_.abandon();
    return false;
  }
  job_fd_ = -1;
  if (job_.running()) {
    // The job's end lays out or submits what was printed; a failure there
    // comes after the program's last printer operation and is traced.
    const PrintStatus finished = job_.finish();
    if (finished.code != 0) {
      trace_.printer_fault(finished.code, finished.reason);
      whole = false;
    }
  }
  return whole;
}

}  // namespace platform

#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

extern char** environ;

namespace platform {

using frame::PrinterStatus;

namespace {

constexpr int write_timeout_ms = 30000;

bool parse_number(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool printer_name(std::string_view name) {
  if (name.empty() || name.front() == '-') return false;
  for (const char c : name) {
    const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-' || c == '.';
    if (!fits) return false;
  }
  return true;
}

}  // namespace

std::optional<PrinterSpec> parse_printer_spec(std::string_view spec, std::string& error) {
  PrinterSpec out;
  if (spec.starts_with("file:")) {
    out.kind = PrinterSpec::Kind::file;
    out.target = std::string(spec.substr(5));
    if (out.target.empty()) {
      error = "file: needs a path";
      return std::nullopt;
    }
    return out;
  }
  if (spec == "lp") {
    out.kind = PrinterSpec::Kind::spooler;
    return out;
  }
  if (spec.starts_with("lp:")) {
    // The name goes to the spooler as an argument: it must not be able to
    // pass as one of its options.
    out.kind = PrinterSpec::Kind::spooler;
    out.target = std::string(spec.substr(3));
    if (!printer_name(out.target)) {
      error = "a printer name is letters, digits, \"_\", \"-\" and \".\", not starting with \"-\"";
      return std::nullopt;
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
    if (!parse_number(rest.substr(0, at), code) ||
        (code != 24 && code != 25 && code != 27 && code != 68)) {
      error = "the failure code is 24, 25, 27 or 68";
      return std::nullopt;
    }
    out.kind = PrinterSpec::Kind::fail;
    out.code = static_cast<int>(code);
    return out;
  }
  error = "write file:PATH, lp, lp:PRINTER, fail:CODE or fail:CODE@N";
  return std::nullopt;
}

Printer::Printer(std::string spec, std::uint64_t& printed_bytes, Trace& trace)
    : spec_text_(std::move(spec)), printed_(printed_bytes), trace_(trace) {}

Printer::~Printer() {
  close();
}

PrinterStatus Printer::fail(PrinterStatus status) {
  trace_.printer_fault(static_cast<int>(status));
  return status;
}

PrinterStatus Printer::open_destination() {
  std::string error;
  const auto spec = parse_printer_spec(spec_text_, error);
  if (!spec) return PrinterStatus::device_unavailable;
  if (spec->kind == PrinterSpec::Kind::file) {
    fd_ = ::open(spec->target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return fd_ < 0 ? PrinterStatus::device_unavailable : PrinterStatus::ok;
  }
  // The spooler reads the job from a pipe; no shell is involved.
  int pipe_fds[2] = {-1, -1};
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return PrinterStatus::device_unavailable;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  std::vector<std::string> args{"lp", "-s"};
  if (!spec->target.empty()) {
    args.emplace_back("-d");
    args.push_back(spec->target);
  }
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&spooler_, "lp", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  if (spawned != 0) {
    ::close(pipe_fds[1]);
    spooler_ = -1;
    return PrinterStatus::device_unavailable;
  }
  fd_ = pipe_fds[1];
  signal(SIGPIPE, SIG_IGN);
  return PrinterStatus::ok;
}

PrinterStatus Printer::write_all(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    pollfd ready{fd_, POLLOUT, 0};
    const int polled = poll(&ready, 1, write_timeout_ms);
    if (polled == 0) return PrinterStatus::device_timeout;
    if (polled < 0 && errno == EINTR) continue;
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      if (errno == ENOSPC || errno == EDQUOT) return PrinterStatus::out_of_paper;
      return PrinterStatus::device_fault;
    }
    done += static_cast<std::size_t>(n);
  }
  return PrinterStatus::ok;
}

PrinterStatus Printer::write(std::string_view bytes) {
  std::string error;
  const auto spec = parse_printer_spec(spec_text_, error);
  if (spec && spec->kind == PrinterSpec::Kind::fail) {
    const std::uint64_t room = spec->limit > printed_ ? spec->limit - printed_ : 0;
    if (room < bytes.size()) {
      if (room > 0) trace_.printer(bytes.substr(0, room));
      printed_ += room;
      return fail(static_cast<PrinterStatus>(spec->code));
    }
    printed_ += bytes.size();
    trace_.printer(bytes);
    return PrinterStatus::ok;
  }
  if (fd_ < 0) {
    if (const PrinterStatus opened = open_destination(); opened != PrinterStatus::ok)
      return fail(opened);
  }
  if (const PrinterStatus written = write_all(bytes); written != PrinterStatus::ok)
    return fail(written);
  printed_ += bytes.size();
  trace_.printer(bytes);
  return PrinterStatus::ok;
}

void Printer::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (spooler_ > 0) {
    int status = 0;
    waitpid(spooler_, &status, 0);
  }
  spooler_ = -1;
}

}  // namespace platform

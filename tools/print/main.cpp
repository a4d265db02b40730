// course-print: the printing helper of the programs (platform/print_helper.h).
//   course-print pdf PATH
//   course-print lp NAME text|raw
// Reads the printer operations as frames on standard input and answers each
// with a status line on standard output.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/print_helper.h"
#include "tools/print/pdf_destination.h"
#include "tools/print/print_failure.h"
#include "tools/print/spooler_destination.h"

namespace {

void answer(const platform::PrintStatus& status) {
  // Line ends in a reason would split the answer.
  platform::PrintStatus shown = status;
  for (char& c : shown.reason)
    if (c == '\n' || c == '\r') c = ' ';
  const std::string line = platform::format_print_status(shown);
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(1, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Reads exactly `size` bytes; false at the end of the input.
bool read_exactly(std::string& into, std::size_t size) {
  into.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(0, into.data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::unique_ptr<print::Destination> destination(int argc, char** argv) {
  const std::string_view kind = argc > 1 ? argv[1] : "";
  if (kind == "pdf" && argc == 3 && *argv[2])
    return std::make_unique<print::PdfDestination>(argv[2]);
  if (kind == "lp" && argc == 4 &&
      (std::string_view(argv[3]) == "text" || std::string_view(argv[3]) == "raw"))
    return std::make_unique<print::SpoolerDestination>(argv[2], std::string_view(argv[3]) == "raw");
  return nullptr;
}

int run(print::Destination& out) {
  try {
    out.open();
  } catch (const print::PrintFailure& failure) {
    answer({failure.code(), failure.what()});
    return 1;
  }
  answer({});
  std::string header;
  std::string bytes;
  while (read_exactly(header, 4)) {
    const std::uint32_t size = platform::print_frame_size(header);
    if (size > platform::max_print_frame) {
      answer({print::device_fault, "a printer operation of " + std::to_string(size) + " bytes"});
      return 1;
    }
    if (!read_exactly(bytes, size)) break;
    try {
      out.take(bytes);
    } catch (const print::PrintFailure& failure) {
      answer({failure.code(), failure.what()});
      return 1;
    }
    answer({});
  }
  try {
    out.finish();
  } catch (const print::PrintFailure& failure) {
    answer({failure.code(), failure.what()});
    return 1;
  }
  answer({});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A program that has gone must not take the helper with it half-way.
  std::signal(SIGPIPE, SIG_IGN);
  const auto out = destination(argc, argv);
  if (!out) {
    std::fprintf(stderr,
                 "usage: course-print pdf PATH | course-print lp PRINTER text|raw\n"
                 "The printing helper of the course programs: it reads their printer\n"
                 "operations on standard input and answers on standard output.\n");
    answer({print::device_unavailable, "the printing helper was started wrongly"});
    return 2;
  }
  return run(*out);
}

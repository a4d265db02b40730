#include "tools/print/job.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tools/print/print_failure.h"

namespace print {

namespace {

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

// Whether standard input has something to read (or has ended).
bool input_waiting() {
  pollfd ready{0, POLLIN, 0};
  int polled = -1;
  do {
    polled = ::poll(&ready, 1, 0);
  } while (polled < 0 && errno == EINTR);
  return polled != 0;
}

// Gets the end of the job ready while nothing has come; stops at the first
// input, so that a frame or the end is taken as soon as it comes.
void prepare_while_idle(Destination& out) {
  try {
    while (!input_waiting() && out.prepare_more()) {
    }
  } catch (const PrintFailure&) {
    // The end of the job does the work again and reports what fails.
  }
}

}  // namespace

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

int run_job(Destination& out) {
  try {
    out.open();
  } catch (const PrintFailure& failure) {
    answer({failure.code(), failure.what()});
    return 1;
  }
  answer({});
  std::string header;
  std::string bytes;
  bool ended = false;
  while (true) {
    prepare_while_idle(out);
    if (!read_exactly(header, 4)) break;
    const std::uint32_t size = platform::print_frame_size(header);
    if (size == platform::end_of_job_frame) {
      ended = true;
      break;
    }
    if (size > platform::max_print_frame) {
      answer({device_fault, "a printer operation of " + std::to_string(size) + " bytes"});
      return 1;
    }
    if (!read_exactly(bytes, size)) break;
    try {
      out.take(bytes);
    } catch (const PrintFailure& failure) {
      answer({failure.code(), failure.what()});
      return 1;
    }
    answer({});
  }
  // A job cut short is no document: nothing half is printed or laid out.
  if (!ended) return 1;
  try {
    out.finish();
  } catch (const PrintFailure& failure) {
    answer({failure.code(), failure.what()});
    return 1;
  }
  answer({});
  return 0;
}

}  // namespace print

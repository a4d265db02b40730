/*
 * Drives one print job in lockstep with the program: open, then take for each frame, then finish,
 * each answered before more input is read. The first PrintFailure is answered with its code and
 * ends the job with status 1. Input that stops before the end mark also gives 1, but without an
 * answer.
 */
#include "tools/print/job.h"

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
    // Zero is the end of the input, so a frame cut off part-way counts as missing.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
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
    // An answer that cannot be written is dropped and the job goes on.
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
  while (read_exactly(header, 4)) {
    // Four bytes 07 00 00 00 announce seven bytes, such as "Hello" with CR and LF.
    const std::uint32_t size = platform::print_frame_size(header);
    if (size == platform::end_of_job_frame) {
      ended = true;
      break;
    }
    // Checked before read_exactly resizes its buffer to the announced size.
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

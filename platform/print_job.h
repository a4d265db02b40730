// A job of the printing helper (print_helper.h) as a program runs it: the
// helper started without a shell, the bytes sent frame by frame, and the
// helper's answer to each, so that a destination that fails reaches the
// program at the operation that failed.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/print_helper.h"

namespace platform {

class PrintJob {
 public:
  PrintJob() = default;
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;
  ~PrintJob();

  bool running() const { return helper_ > 0; }
  // Starts `helper` with `args` and waits until it has opened the
  // destination. A helper that cannot be started is code 68.
  PrintStatus start(const std::string& helper, const std::vector<std::string>& args);
  // One printer operation's bytes, and the helper's answer.
  PrintStatus send(std::string_view bytes);
  // Ends the job: the helper finishes it and ends. Also after a failure.
  PrintStatus finish();
  // What the helper has said or whether it has ended since its last
  // answer, without waiting: ok while it is there and silent.
  PrintStatus check();
  // Ends the job cut short: the helper makes nothing of it and ends.
  void abandon() { stop(); }

 private:
  PrintStatus answer();
  // The helper ended without a word: its exit status in the reason.
  PrintStatus ended_silently();
  void stop();

  pid_t helper_ = -1;
  int bytes_fd_ = -1;    // the helper's standard input
  int status_fd_ = -1;   // its standard output
  int process_fd_ = -1;  // a process descriptor of it, readable once it ends
  bool reaped_ = false;  // its end was taken already
  std::string pending_;  // status text read and not yet used
};

}  // namespace platform

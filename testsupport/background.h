// `course` started in the background, for tests of what happens while a run
// goes on: two runs of one session, a signal or a kill in the middle of a
// chain. The process gets a process group of its own; its stderr goes to a
// file. Waits are for events (a process that ends, a condition that comes
// true), each with a generous limit that only a broken build reaches.
//
//   Background run({"run", file, "visit-counter"}, scratch.path("err"));
//   ASSERT_TRUE(wait_until([&] { return ...; }));
//   run.signal(SIGKILL);
//   const std::optional<int> status = run.wait();
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class Background {
 public:
  // `course ARGS...`; extra environment settings as NAME=VALUE.
  Background(const std::vector<std::string>& args, const std::filesystem::path& stderr_file,
             const std::vector<std::string>& environment = {});
  ~Background();  // kills the process group if it still runs
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int number) const;        // to the process alone
  void signal_group(int number) const;  // to its whole process group
  // The exit status once it has ended (128+N for signal N); nullopt when it
  // is still running after `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(30));

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Polls `condition` until it holds; false when `limit` passed first.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(30));

// True when no process `pid` runs (it is gone, or a zombie).
bool process_gone(pid_t pid);

// The child processes of `pid`.
std::vector<pid_t> children_of(pid_t pid);

// The name the kernel gives the process (its program's file name, cut to 15 characters).
std::string process_name(pid_t pid);

}  // namespace testsupport

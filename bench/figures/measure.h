// What the figure executables share: running a command as a child and
// measuring it (wall and CPU time, peak memory, write calls), running a
// figure and its reference in turn, looking at a running process in /proc,
// and printing a row of the Markdown table.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace figures {

struct Outcome {
  double wall_ms = 0;
  double user_ms = 0;
  double cpu_ms = 0;
  long peak_kb = 0;      // the largest single process of the run
  long writes = 0;       // write system calls of the run and the processes it waited for
  long page_faults = 0;  // of the process and the children it waited for
  int status = -1;
  std::string out;
};

struct Command {
  Command(std::vector<std::string> arguments, std::vector<std::string> settings = {},
          bool keep_output = false)
      : args(std::move(arguments)), environment(std::move(settings)), capture(keep_output) {}
  std::vector<std::string> args;
  std::vector<std::string> environment;  // NAME=VALUE added to this process's
  bool capture = false;                  // keep standard output in Outcome::out
};

// Runs `command` to its end with no terminal, standard input empty.
Outcome run(const Command& command);

// A process started on a new 80x25 pseudo-terminal (master >= 0) or with no
// terminal (master -1), whose output is read and thrown away as a terminal
// would, until it is stopped.
class Started {
 public:
  Started(const Command& command, bool terminal);
  ~Started();
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  pid_t pid() const { return pid_; }
  // Asks it to stop (SIGTERM, then SIGKILL after 3 s) and waits for it.
  Outcome stop();

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::chrono::steady_clock::time_point start_;
  std::thread reader_;
  bool stopped_ = false;
};

// What /proc tells of a running process.
struct Looked {
  long threads = 0;
  long peak_kb = 0;   // VmHWM
  long switches = 0;  // context switches of all its threads so far
  double cpu_ms = 0;  // user and system time of all its threads so far
};
Looked look_at(pid_t pid);
// The first child of `pid` (-1 when it has none).
pid_t first_child(pid_t pid);
// The child of `pid`, or a child of that child and so on, that runs the
// executable called `name`; -1 when there is none.
pid_t descendant_named(pid_t pid, const std::string& name);

// Runs `command` to its end, following every process it starts, and
// returns the peak memory of each executable it ran, by name (the largest
// of its runs): read as each process image ends, at its exec of the next
// program or at its exit. Slower than run(): for memory, not for time.
struct Peaks {
  int status = -1;
  std::map<std::string, long> kb;  // name -> VmHWM
};
Peaks peaks_by_program(const Command& command);

double median(std::vector<double> values);
// The value below which the fraction `p` of the values lie (0.99: the p99).
double percentile(std::vector<double> values, double p);

struct Paired {
  double a = 0, b = 0, ratio = 0;  // medians
  Outcome last_a, last_b;
  std::vector<double> as, bs, ratios;  // every round's, in order
};

// Runs A and B in turn `rounds` times after one warm-up of each; `measure`
// picks the figure of a run. The ratio is the median of the pairs' ratios.
Paired paired(const std::function<Outcome()>& a, const std::function<Outcome()>& b, int rounds,
              const std::function<double(const Outcome&)>& measure);

inline double wall(const Outcome& o) {
  return o.wall_ms;
}

std::string fixed(double value, int digits);
// "min / median / max" of the values, each with `digits` decimals.
std::string spread(std::vector<double> values, int digits);
// The lines of a program's output, without their line ends.
std::vector<std::string> lines_of(const std::string& text);
std::string mb(long kb);

// One row of the table: | figure | now | reference | ratio | goal |
void row(const std::string& figure, const std::string& now, const std::string& reference,
         const std::string& ratio, const std::string& goal);

// Folders for the figures' files, removed at the end: one on the disk of the
// temporary folder, one in memory (/dev/shm, else the disk one again).
class Scratch {
 public:
  explicit Scratch(const std::string& name);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& disk() const { return disk_; }
  const std::filesystem::path& memory() const { return memory_; }

 private:
  std::filesystem::path disk_, memory_;
};

}  // namespace figures

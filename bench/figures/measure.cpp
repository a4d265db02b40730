/*
 * Forks a command, points its standard streams at /dev/null, a pipe or a new pseudo-terminal, and
 * turns what the kernel reports about it into figures. run() and Started::stop() both end in
 * finish(), which depends on the child staying a zombie until its counters are read. The /proc
 * readers take a snapshot by pid and leave zeros where a file is gone. peaks_by_program() has a
 * ptrace loop of its own, because a process's peak is lost once it replaces or drops its memory.
 * The statistics and formatting functions at the end turn the measured values into table rows.
 */
#include "bench/figures/measure.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

namespace figures {

namespace fs = std::filesystem;

namespace {

double ms(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

// The write calls of a finished child, read while it is still a zombie (the
// counts include the children it reaped).
long write_calls(pid_t pid) {
  // The file holds "name: value" pairs, so the loop reads a word and a number at a time. A file
  // that cannot be opened gives 0.
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == "syscw:") return value;
  return 0;
}

// Runs in the forked child and never returns. args[0] must be a path, since execv does not search
// PATH.
[[noreturn]] void exec(const Command& command) {
  // putenv keeps the pointer instead of copying the text, so the strings must live until execv;
  // `command` outlives it here. A setting replaces an inherited variable of the same name.
  for (const auto& setting : command.environment) putenv(const_cast<char*>(setting.c_str()));
  std::vector<char*> argv;
  for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  // _exit skips exit handlers and stdio buffers copied from the parent, which would otherwise be
  // run or printed twice. 127 is the shell's status for a command that could not be run.
  _exit(127);
}

Outcome finish(pid_t pid, std::chrono::steady_clock::time_point start) {
  Outcome outcome;
  siginfo_t info{};
  // WNOWAIT leaves the child a zombie, so its /proc entry can still be read. wait4 below reaps it,
  // and after that the pid must not be used.
  waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  // Taken before /proc is read, so that the reading does not count as the child's time.
  const auto end = std::chrono::steady_clock::now();
  outcome.writes = write_calls(pid);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  outcome.wall_ms = std::chrono::duration<double, std::milli>(end - start).count();
  outcome.user_ms = ms(usage.ru_utime);
  outcome.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  outcome.peak_kb = usage.ru_maxrss;
  outcome.page_faults = usage.ru_minflt + usage.ru_majflt;
  // A death by signal follows the shell's rule: SIGTERM, 15, gives 143.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// `status` must start with an added newline, so that its first line can match too. The newline in
// the search also keeps "voluntary_ctxt_switches" from matching inside
// "nonvoluntary_ctxt_switches". The 2 skips that newline and the colon; atol passes over the
// blanks and stops at a unit such as kB.
long status_field(const std::string& status, const std::string& name) {
  const std::size_t at = status.find("\n" + name + ":");
  if (at == std::string::npos) return 0;
  return std::atol(status.c_str() + at + name.size() + 2);
}

}  // namespace

Outcome run(const Command& command) {
  int pipe_fds[2] = {-1, -1};
  // When no pipe can be made nothing is started, and the status stays at its default of -1.
  if (command.capture && pipe(pipe_fds) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int empty = open("/dev/null", O_RDWR);
    dup2(empty, STDIN_FILENO);
    dup2(command.capture ? pipe_fds[1] : empty, STDOUT_FILENO);
    dup2(empty, STDERR_FILENO);
    exec(command);
  }
  std::string out;
  if (command.capture) {
    // While the parent holds a write end, read would never report the end of the output.
    close(pipe_fds[1]);
    char buffer[4096];
    ssize_t got = 0;
    // The pipe is emptied before the child is waited for; a child with more output than the pipe
    // holds would otherwise block and never end.
    while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
      out.append(buffer, static_cast<std::size_t>(got));
    close(pipe_fds[0]);
  }
  Outcome outcome = finish(pid, start);
  outcome.out = std::move(out);
  return outcome;
}

Started::Started(const Command& command, bool terminal) : start_(std::chrono::steady_clock::now()) {
  if (terminal) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
  } else {
    pid_ = fork();
  }
  if (pid_ == 0) {
    if (!terminal) {
      const int empty = open("/dev/null", O_RDWR);
      dup2(empty, STDIN_FILENO);
      dup2(empty, STDOUT_FILENO);
      dup2(empty, STDERR_FILENO);
    }
    exec(command);
  }
  if (master_ >= 0) {
    // Keeps the terminal's buffer from filling up and blocking the program. The thread ends when
    // read gives 0 or an error, as it does on Linux once no process holds the terminal's other
    // side. It copies the descriptor and so does not touch the object.
    reader_ = std::thread([master = master_] {
      char buffer[4096];
      while (read(master, buffer, sizeof buffer) > 0) {
      }
    });
  }
}

Started::~Started() {
  if (!stopped_) stop();
}

// To be called once at most, because the pid is reaped here. The destructor checks stopped_ for
// that reason.
Outcome Started::stop() {
  stopped_ = true;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  siginfo_t info{};
  for (;;) {
    info.si_pid = 0;
    // Polls without reaping, so that finish() can still read the zombie's counters.
    waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | WNOHANG);
    if (info.si_pid == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      // SIGKILL cannot be caught or ignored, so the blocking wait in finish() comes to an end.
      kill(pid_, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Outcome outcome = finish(pid_, start_);
  if (master_ >= 0) {
    close(master_);
    reader_.join();
  }
  return outcome;
}

Looked look_at(pid_t pid) {
  Looked looked;
  const fs::path process = "/proc/" + std::to_string(pid);
  const std::string status = "\n" + file_text(process / "status");
  looked.threads = status_field(status, "Threads");
  looked.peak_kb = status_field(status, "VmHWM");
  std::error_code error;
  for (const auto& task : fs::directory_iterator(process / "task", error)) {
    // Switches are counted per thread, so every task's status is read and added up.
    const std::string task_status = "\n" + file_text(task.path() / "status");
    looked.switches += status_field(task_status, "voluntary_ctxt_switches") +
                       status_field(task_status, "nonvoluntary_ctxt_switches");
  }
  // Fields 14 and 15 of stat (after the name in parentheses): user and
  // system time of the whole process in clock ticks.
  const std::string stat = file_text(process / "stat");
  // The name may itself hold spaces or parentheses, so the last ')' marks its end. Two characters
  // on starts field 3, which is why the count below begins at 3.
  const std::size_t name_end = stat.rfind(')');
  if (name_end != std::string::npos) {
    std::istringstream fields(stat.substr(name_end + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) user = std::atol(field.c_str());
      if (i == 15) system = std::atol(field.c_str());
    }
    // At 100 ticks a second, 150 ticks are 1500 ms.
    looked.cpu_ms =
        static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return looked;
}

pid_t first_child(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  pid_t child = -1;
  children >> child;
  return child;
}

// Searches depth first: a child is compared before its own descendants, and those before its next
// sibling.
pid_t descendant_named(pid_t pid, const std::string& name) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  pid_t child = -1;
  while (children >> child) {
    std::string comm = file_text("/proc/" + std::to_string(child) + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    // The kernel keeps 15 characters of a process name, so "front-end-figures" is compared as
    // "front-end-figur".
    if (comm == name.substr(0, 15)) return child;
    if (const pid_t below = descendant_named(child, name); below > 0) return below;
  }
  return -1;
}

Peaks peaks_by_program(const Command& command) {
  Peaks peaks;
  const pid_t top = fork();
  if (top == 0) {
    const int empty = open("/dev/null", O_RDWR);
    dup2(empty, STDIN_FILENO);
    dup2(empty, STDOUT_FILENO);
    dup2(empty, STDERR_FILENO);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    // Stops before the exec, so that the parent can set the trace options before the command runs.
    raise(SIGSTOP);
    exec(command);
  }
  int status = 0;
  waitpid(top, &status, 0);
  const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
                       PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_TRACEEXIT |
                       PTRACE_O_EXITKILL;
  ptrace(PTRACE_SETOPTIONS, top, nullptr, reinterpret_cast<void*>(options));
  ptrace(PTRACE_SYSCALL, top, nullptr, nullptr);
  // The process image as it ends: the peak of its memory, under its name
  // (this executable's own, before the command's exec, left out).
  std::error_code unknown;
  const std::string self = fs::read_symlink("/proc/self/exe", unknown).filename().string();
  const auto note = [&](pid_t pid) {
    const std::string process_status = "\n" + file_text("/proc/" + std::to_string(pid) + "/status");
    // `pid` may be a thread; the executable is looked up through its thread group.
    const long group = status_field(process_status, "Tgid");
    std::error_code error;
    const std::string name =
        fs::read_symlink("/proc/" + std::to_string(group > 0 ? group : pid) + "/exe", error)
            .filename()
            .string();
    if (error || name == self) return;
    long& peak = peaks.kb[name];
    peak = std::max(peak, status_field(process_status, "VmHWM"));
  };
  std::set<pid_t> known{top};
  for (;;) {
    // __WALL also waits for children made by clone. The call fails once no child is left, which
    // ends the loop.
    const pid_t pid = waitpid(-1, &status, __WALL);
    if (pid < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (pid == top)
        peaks.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      known.erase(pid);
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    const int signal = WSTOPSIG(status);
    const int event = status >> 16;
    int deliver = 0;
    // TRACESYSGOOD adds 0x80 to system call stops, which tells them from a real SIGTRAP.
    if (signal == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      // At the entry of an exec the old image is still in place; a successful exec starts a new
      // one with its own peak.
      if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) > 0 &&
          info.op == PTRACE_SYSCALL_INFO_ENTRY &&
          (info.entry.nr == SYS_execve || info.entry.nr == SYS_execveat))
        note(pid);
    } else if (signal == SIGTRAP && event == PTRACE_EVENT_EXIT) {
      // The exit event comes while the process still has its memory, so its peak can be read.
      note(pid);
    } else if (signal == SIGTRAP && event != 0) {
      // fork, clone or exec: the new process is followed on its own
    } else if (signal == SIGSTOP && !known.contains(pid)) {
      // This stop comes from the tracing, so it is not passed on; delivering it would leave the
      // new process stopped.
      known.insert(pid);  // the first stop of a process just followed
    } else {
      // Any other signal is the program's own and is handed over when it resumes.
      deliver = signal;
    }
    ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
  return peaks;
}

// Sorts its own copy, so the caller's order stays. An even count averages the middle two: 1, 2, 4,
// 9 gives 3.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // With ten values and p 0.5 the index is 5, the sixth smallest. A p of 1 would point past the
  // end and is held to the last value.
  const std::size_t at =
      std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

// Taking turns lets a slow drift of the machine fall on both sides. The ratio need not equal a /
// b: runs of 2, 4, 9 against 1, 4, 3 give ratios 2, 1, 3 with median 2, while the medians 4 and 3
// would give 1.33.
Paired paired(const std::function<Outcome()>& a, const std::function<Outcome()>& b, int rounds,
              const std::function<double(const Outcome&)>& measure) {
  std::vector<double> as, bs, ratios;
  Paired result;
  a();  // warm-up of both, not counted
  b();
  for (int i = 0; i < rounds; ++i) {
    result.last_a = a();
    result.last_b = b();
    as.push_back(measure(result.last_a));
    bs.push_back(measure(result.last_b));
    ratios.push_back(as.back() / bs.back());
  }
  result.a = median(as);
  result.b = median(bs);
  result.ratio = median(ratios);
  result.as = std::move(as);
  result.bs = std::move(bs);
  result.ratios = std::move(ratios);
  return result;
}

std::string spread(std::vector<double> values, int digits) {
  if (values.empty()) return "-";
  std::sort(values.begin(), values.end());
  return fixed(values.front(), digits) + " / " + fixed(median(values), digits) + " / " +
         fixed(values.back(), digits);
}

std::string fixed(double value, int digits) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(digits);
  out << value;
  return out.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // Without a final newline `end` is npos, and the length is then large enough for substr to
    // take the rest. "a\n\nb\n" gives "a", "" and "b", with no empty line after the last.
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

std::string mb(long kb) {
  return fixed(static_cast<double>(kb) / 1024.0, 1) + " MB";
}

void row(const std::string& figure, const std::string& now, const std::string& reference,
         const std::string& ratio, const std::string& goal) {
  std::cout << "| " << figure << " | " << now << " | " << reference << " | " << ratio << " | "
            << goal << " |\n";
  std::cout.flush();
}

Scratch::Scratch(const std::string& name) {
  // The process id keeps the folders of runs at the same time apart.
  const std::string folder = name + "-" + std::to_string(getpid());
  disk_ = fs::temp_directory_path() / folder;
  memory_ = fs::path("/dev/shm") / folder;
  fs::create_directories(disk_);
  if (!fs::is_directory("/dev/shm")) memory_ = disk_;
  fs::create_directories(memory_);
}

Scratch::~Scratch() {
  // Errors are dropped, so that the destructor does not throw over a folder it cannot remove.
  // Where both paths are the same, the second removal finds nothing, which is no error.
  std::error_code ignored;
  fs::remove_all(disk_, ignored);
  fs::remove_all(memory_, ignored);
}

}  // namespace figures

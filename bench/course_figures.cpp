// The whole-process figures of the course, each against its reference
// measured in the same run, printed as rows of a Markdown table:
//   course-figures BIN_DIR BENCH_DIR [COURSES_DIR]
// BIN_DIR holds `course` and the lesson programs, BENCH_DIR the no-op
// references and the static-pie copy of visit-counter, COURSES_DIR the
// built demo course (its figure is left out when it is not there).
//
// A figure and its reference run in turn (A B A B ...); the medians are
// shown, and the ratio is the median of the pairs' ratios, so a drift of the
// machine's speed during the run moves both alike.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef COURSE_PROGRAM_LINK
#define COURSE_PROGRAM_LINK "-static"
#endif

namespace fs = std::filesystem;

namespace {

struct Outcome {
  double wall_ms = 0;
  double user_ms = 0;
  double cpu_ms = 0;
  long peak_kb = 0;  // the largest single process of the run
  long writes = 0;   // write system calls of the run and the processes it waited for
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

double ms(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

// The write calls of a finished child, read while it is still a zombie (the
// counts include the children it reaped).
long write_calls(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == "syscw:") return value;
  return 0;
}

[[noreturn]] void exec(const Command& command) {
  for (const auto& setting : command.environment) putenv(const_cast<char*>(setting.c_str()));
  std::vector<char*> argv;
  for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

Outcome finish(pid_t pid, std::chrono::steady_clock::time_point start) {
  Outcome outcome;
  siginfo_t info{};
  waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  const auto end = std::chrono::steady_clock::now();
  outcome.writes = write_calls(pid);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  outcome.wall_ms = std::chrono::duration<double, std::milli>(end - start).count();
  outcome.user_ms = ms(usage.ru_utime);
  outcome.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  outcome.peak_kb = usage.ru_maxrss;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

Outcome run(const Command& command) {
  int pipe_fds[2] = {-1, -1};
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
    close(pipe_fds[1]);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
      out.append(buffer, static_cast<std::size_t>(got));
    close(pipe_fds[0]);
  }
  Outcome outcome = finish(pid, start);
  outcome.out = std::move(out);
  return outcome;
}

// A front end shown for a while, then asked to stop: its peak memory. The
// terminal one runs in a pseudo-terminal of 80x25.
Outcome shown_for(const Command& command, bool terminal, std::chrono::milliseconds time) {
  const auto start = std::chrono::steady_clock::now();
  int master = -1;
  pid_t pid = -1;
  if (terminal) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid = forkpty(&master, nullptr, nullptr, &size);
  } else {
    pid = fork();
  }
  if (pid == 0) {
    if (!terminal) {
      const int empty = open("/dev/null", O_RDWR);
      dup2(empty, STDIN_FILENO);
      dup2(empty, STDOUT_FILENO);
      dup2(empty, STDERR_FILENO);
    }
    exec(command);
  }
  // The terminal's output is read and thrown away, as a terminal would.
  std::thread reader;
  if (master >= 0) {
    reader = std::thread([master] {
      char buffer[4096];
      while (read(master, buffer, sizeof buffer) > 0) {
      }
    });
  }
  std::this_thread::sleep_for(time);
  kill(pid, SIGTERM);
  Outcome outcome = finish(pid, start);
  if (master >= 0) {
    close(master);
    reader.join();
  }
  return outcome;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Paired {
  double a = 0, b = 0, ratio = 0;
  Outcome last_a, last_b;
};

// Runs A and B in turn `rounds` times; `measure` picks the figure of a run.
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
  return result;
}

double wall(const Outcome& o) {
  return o.wall_ms;
}

std::string fixed(double value, int digits) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(digits);
  out << value;
  return out.str();
}

void row(const std::string& figure, const std::string& now, const std::string& reference,
         const std::string& ratio, const std::string& goal) {
  std::cout << "| " << figure << " | " << now << " | " << reference << " | " << ratio << " | "
            << goal << " |\n";
  std::cout.flush();
}

std::string mb(long kb) {
  return fixed(static_cast<double>(kb) / 1024.0, 1) + " MB";
}

class Bench {
 public:
  Bench(fs::path bin, fs::path bench, fs::path courses)
      : bin_(std::move(bin)), bench_(std::move(bench)), courses_(std::move(courses)) {
    const auto name = "course-figures-" + std::to_string(getpid());
    disk_ = fs::temp_directory_path() / name;
    memory_ = fs::path("/dev/shm") / name;
    fs::create_directories(disk_);
    if (!fs::is_directory("/dev/shm")) memory_ = disk_;
    fs::create_directories(memory_);
  }
  ~Bench() {
    std::error_code ignored;
    fs::remove_all(disk_, ignored);
    fs::remove_all(memory_, ignored);
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  void all() {
    one_command();
    program_starts();
    link_forms();
    keys_and_trace();
    demo_course();
    program_memory();
    front_end_memory();
  }

 private:
  std::string course() const { return (bin_ / "course").string(); }
  std::string noop() const { return (bench_ / "noop-exec").string(); }

  // `course ARGS` that must succeed (set-up).
  void must(std::vector<std::string> args) {
    args.insert(args.begin(), course());
    const Outcome o = run({args});
    if (o.status != 0) {
      std::cerr << "course-figures: set-up failed: " << args[1] << ' ' << args[2] << '\n';
      std::exit(1);
    }
  }

  // A session whose visit-counter starts itself again and again.
  fs::path chain_session(const fs::path& folder) {
    const fs::path file = folder / "chain.session";
    must({"session", "new", file.string()});
    must({"session", "set", file.string(), "module_arg[1]=1", "module_arg[2]=5", "module_arg[3]=20",
          "next_program=visit-counter"});
    return file;
  }

  void one_command() {
    const fs::path session = chain_session(disk_);
    const Command noop_start{{noop(), (disk_ / "none").string(), "0", "0"}};
    for (const auto& [label, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"`course --help`", {course(), "--help"}},
             {"`course session get`", {course(), "session", "get", session.string(), "lesson"}}}) {
      const Command command{args};
      const Paired p =
          paired([&] { return run(command); }, [&] { return run(noop_start); }, 30, wall);
      row("one command: " + label + ", wall", fixed(p.a, 2) + " ms",
          fixed(p.b, 2) + " ms (a static no-op started the same way)", fixed(p.ratio, 2) + "x",
          "within 2x");
      if (label == "`course --help`")
        row("one command: peak memory", mb(p.last_a.peak_kb), mb(p.last_b.peak_kb), "", "");
    }
    Command libraries{{course(), "--help"}, {"LD_TRACE_LOADED_OBJECTS=1"}, true};
    const Outcome listed = run(libraries);
    const auto count = std::count(listed.out.begin(), listed.out.end(), '\n');
    row("one command: shared libraries loaded", std::to_string(count), "0 (static no-op)", "", "");
  }

  // Chains of `chain` program starts through `course run` against the no-op
  // that replaces a file of the session's size (durably, or without fsync)
  // and execs itself as often.
  void program_starts() {
    constexpr int chain = 100;
    for (const bool durable : {true, false}) {
      const fs::path folder = durable ? disk_ : memory_;
      const fs::path session = chain_session(folder);
      const fs::path start = folder / "chain.start";
      fs::copy_file(session, start, fs::copy_options::overwrite_existing);
      const std::string size = std::to_string(fs::file_size(session));
      const Command chain_run{{course(), "run", session.string(), "visit-counter", "--max-starts",
                               std::to_string(chain)}};
      std::vector<std::string> limit{noop(), (folder / "noop.file").string(), size,
                                     std::to_string(chain)};
      if (!durable) limit.push_back("no-fsync");
      const Paired p = paired(
          [&] {
            fs::copy_file(start, session, fs::copy_options::overwrite_existing);
            return run(chain_run);
          },
          [&] { return run({limit}); }, 10, wall);
      if (p.last_a.status != 5) std::cerr << "course-figures: the chain did not run whole\n";
      row(durable ? "program start through `course run` (disk)"
                  : "program start without fsync (tmpfs)",
          fixed(p.a / chain, 3) + " ms",
          fixed(p.b / chain, 3) +
              (durable ? " ms (write, fsync, rename, exec)" : " ms (write, rename, exec)"),
          fixed(p.ratio, 2) + "x", durable ? "at most 1.15x" : "at most 1.3x");
    }
  }

  // The lesson programs as linked (COURSE_PROGRAM_LINK) against the same
  // program linked static-pie, in the same chain on disk and on tmpfs.
  void link_forms() {
    const fs::path pie_dir = bench_ / "static-pie";
    if (!fs::exists(pie_dir / "visit-counter")) return;
    constexpr int chain = 100;
    for (const bool durable : {true, false}) {
      const fs::path folder = durable ? disk_ : memory_;
      const fs::path session = chain_session(folder);
      const fs::path start = folder / "chain.start";
      fs::copy_file(session, start, fs::copy_options::overwrite_existing);
      const auto chain_from = [&](const fs::path& programs) {
        return [&, programs] {
          fs::copy_file(start, session, fs::copy_options::overwrite_existing);
          return run({{course(), "run", session.string(), "visit-counter", "--max-starts",
                       std::to_string(chain), "--programs", programs.string()}});
        };
      };
      const Paired p = paired(chain_from(bin_), chain_from(pie_dir), durable ? 10 : 20, wall);
      row(std::string("program start, linked `") + COURSE_PROGRAM_LINK + "` (" +
              (durable ? "disk" : "tmpfs") + ")",
          fixed(p.a / chain, 3) + " ms",
          fixed(p.b / chain, 3) + " ms (the same program linked `-static-pie`)",
          fixed(p.ratio, 3) + "x", "");
    }
  }

  // 40,000 keys read by one wait loop, without and with a trace.
  void keys_and_trace() {
    const fs::path session = disk_ / "keys.session";
    must({"session", "new", session.string()});
    must(
        {"session", "set", session.string(), "pause_mode=1", "prompt_pos=2579", "module_arg[1]=1"});
    const fs::path start = disk_ / "keys.start";
    fs::copy_file(session, start, fs::copy_options::overwrite_existing);
    const std::string keys = std::string(40000, 'x') + "<Space>";
    const auto keys_run = [&](bool traced) {
      return [&, traced] {
        fs::copy_file(start, session, fs::copy_options::overwrite_existing);
        std::vector<std::string> args{course(),        "run",    session.string(),
                                      "visit-counter", "--keys", keys};
        if (traced) args.insert(args.end(), {"--trace", (disk_ / "keys.trace").string()});
        return run({args});
      };
    };
    const Paired p =
        paired(keys_run(false), keys_run(true), 10, [](const Outcome& o) { return o.user_ms; });
    row("40,000 keys without `--trace`, user time", fixed(p.a, 1) + " ms",
        fixed(p.b, 1) + " ms (the same run with `--trace`)", fixed(p.ratio, 2) + "x", "");
    row("40,000 keys with `--trace`: write calls", std::to_string(p.last_b.writes),
        std::to_string(p.last_a.writes) + " (without `--trace`)", "", "");
  }

  // The demo course played headless with its key script, against as many
  // durable no-op starts as it has program starts.
  void demo_course() {
    const fs::path demo = courses_ / "demo";
    if (courses_.empty() || !fs::exists(demo / "course.toml") || !fs::exists(demo / "demo.keys"))
      return;
    const fs::path session = disk_ / "demo.session";
    const fs::path trace = disk_ / "demo.trace";
    const auto play = [&](bool traced) {
      std::error_code ignored;
      fs::remove(session, ignored);
      std::vector<std::string> args{course(),
                                    "run",
                                    demo.string(),
                                    "--session",
                                    session.string(),
                                    "--keys-file",
                                    (demo / "demo.keys").string()};
      if (traced) args.insert(args.end(), {"--trace", trace.string()});
      return run({args});
    };
    const Outcome first = play(true);
    std::ifstream lines(trace);
    std::string line;
    long starts = 0;
    while (std::getline(lines, line))
      if (line.find("\"event\":\"start\"") != std::string::npos) ++starts;
    if (first.status != 0 || starts == 0) {
      row("demo course played headless", "did not play (exit " + std::to_string(first.status) + ")",
          "", "", "");
      return;
    }
    const std::string size = std::to_string(fs::file_size(session));
    const Command limit{{noop(), (disk_ / "noop.file").string(), size, std::to_string(starts)}};
    const Paired p = paired([&] { return play(false); }, [&] { return run(limit); }, 5, wall);
    row("demo course played headless (" + std::to_string(starts) + " starts)",
        fixed(p.a, 1) + " ms",
        fixed(p.b, 1) + " ms (" + std::to_string(starts) + " durable no-op starts)",
        fixed(p.ratio, 2) + "x", "within 1.3x");
    row("demo course: peak memory of a program", mb(p.last_a.peak_kb), "", "", "under 4 MB");
  }

  // Each lesson program started on its own in a new session (no keys, no
  // lesson file): the memory a start takes.
  void program_memory() {
    const fs::path session = disk_ / "memory.session";
    long largest = 0;
    std::string which;
    for (const auto& entry : fs::directory_iterator(bin_)) {
      const std::string name = entry.path().filename().string();
      if (name == "course" || name.starts_with("course-") || !entry.is_regular_file()) continue;
      must({"session", "new", session.string()});
      const Outcome o =
          run({{entry.path().string()},
               {"COURSE_SESSION=" + session.string(), "COURSE_STARTS=0", "COURSE_MAX_STARTS=0",
                "COURSE_TRACE=", "COURSE_STOP_AT=", "COURSE_PROGRAMS=" + bin_.string()}});
      if (o.peak_kb > largest) {
        largest = o.peak_kb;
        which = name;
      }
    }
    row("peak memory of a lesson program (largest: " + which + ")", mb(largest), "", "",
        "under 4 MB");
  }

  // `course play` with each front end, shown for a second while its program
  // waits for a key.
  void front_end_memory() {
    const fs::path session = disk_ / "play.session";
    must({"session", "new", session.string()});
    must(
        {"session", "set", session.string(), "pause_mode=1", "prompt_pos=2579", "module_arg[1]=1"});
    const Outcome terminal =
        shown_for({{course(), "play", session.string(), "visit-counter", "--display", "terminal"},
                   {"TERM=xterm-256color"}},
                  true, std::chrono::milliseconds(1000));
    row("peak memory: terminal front end", mb(terminal.peak_kb), "", "", "under 12 MB");
    const Outcome window =
        shown_for({{course(), "play", session.string(), "visit-counter", "--display", "window"},
                   {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}},
                  false, std::chrono::milliseconds(1500));
    row("peak memory: window front end", mb(window.peak_kb), "", "", "under 60 MB");
  }

  fs::path bin_, bench_, courses_, disk_, memory_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: course-figures BIN_DIR BENCH_DIR [COURSES_DIR]\n");
    return 2;
  }
  Bench bench(argv[1], argv[2], argc == 4 ? argv[3] : "");
  bench.all();
  return 0;
}

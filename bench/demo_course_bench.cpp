// The whole demo course taken headless by the learner of demo.keys (a fresh
// session each time, the report printed to a PDF), against as many durable
// no-op program starts (noop-exec: write, fsync, rename, exec), measured in
// the same run. Beside it: the same course with the report printed to a
// plain printer file, a chain of as many starts through `course run` of a
// program that does nothing else (visit-counter handing to itself), and the
// two helpers of the course on their own, each with its time and its peak
// memory: one start of course-controller (against one no-op start) and
// course-print laying out the demo report.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/chain_session.h"
#include "platform/print_helper.h"
#include "platform/session.h"

namespace {

namespace fs = std::filesystem;

const std::string bin = COURSE_BIN_DIR;
const std::string course = bin + "/course";
const std::string demo = DEMO_COURSE_DIR;

struct Result {
  double seconds = 0;
  int status = 0;
};

// Runs a command (no shell), its standard input from `input` (or empty),
// its output thrown away, with `environment` added.
Result run(std::vector<std::string> args, const std::string& input = "/dev/null",
           const std::vector<std::string>& environment = {}) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (const auto& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    if (!freopen(input.c_str(), "r", stdin) || !freopen("/dev/null", "w", stdout)) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(end - start).count(),
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The same through peak-of: the time, the exit status and the peak memory of
// the command alone.
struct Measured {
  Result result;
  long peak_kb = 0;
};

Measured measure(const fs::path& folder, std::vector<std::string> args,
                 const std::string& input = "/dev/null",
                 const std::vector<std::string>& environment = {}) {
  const fs::path out = folder / "peak.txt";
  args.insert(args.begin(), {PEAK_OF, out.string()});
  Measured measured;
  measured.result = run(args, input, environment);
  std::ifstream in(out);
  in >> measured.peak_kb >> measured.result.status;
  return measured;
}

int starts_in(const fs::path& trace) {
  std::ifstream in(trace);
  int starts = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("\"event\":\"start\"") != std::string::npos) ++starts;
  return starts;
}

// The printed bytes as the frames a program hands the printing helper: a
// line (or a form feed) at a time.
std::string print_frames(const fs::path& printed) {
  std::ifstream in(printed, std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string bytes = whole.str();
  std::string frames;
  std::size_t from = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] != '\n' && bytes[at] != '\f') continue;
    frames += platform::print_frame_header(at + 1 - from) + bytes.substr(from, at + 1 - from);
    from = at + 1;
  }
  if (from < bytes.size())
    frames += platform::print_frame_header(bytes.size() - from) + bytes.substr(from);
  return frames;
}

class DemoRun {
 public:
  explicit DemoRun(fs::path folder) : folder_(std::move(folder)) {}

  // A fresh learner each time.
  Result take(const std::string& printer, const std::vector<std::string>& more = {}) {
    const fs::path learner = folder_ / "learner.session";
    for (const char* suffix : {"", ".course", ".lock"}) fs::remove(learner.string() + suffix);
    for (const char* name : {"report.pdf", "report.pdf.prn", "report.prn", "trace.jsonl"})
      fs::remove(folder_ / name);
    std::vector<std::string> args{course,
                                  "run",
                                  demo,
                                  "--session",
                                  learner.string(),
                                  "--keys-file",
                                  demo + "/demo.keys",
                                  "--printer",
                                  printer};
    args.insert(args.end(), more.begin(), more.end());
    return run(args);
  }
  Result to_pdf() { return take("pdf:" + (folder_ / "report.pdf").string()); }
  Result to_file() { return take("file:" + (folder_ / "report.prn").string()); }

 private:
  fs::path folder_;
};

void DemoCourse(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("course-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  DemoRun demo_run(folder);

  // Once, untimed: the number of program starts (from a trace) and the
  // printed report.
  if (demo_run
          .take("pdf:" + (folder / "report.pdf").string(),
                {"--trace", (folder / "trace.jsonl").string()})
          .status != 0) {
    state.SkipWithError("the demo course did not end");
    return;
  }
  const int starts = starts_in(folder / "trace.jsonl");
  const fs::path frames = folder / "report.frames";
  std::ofstream(frames, std::ios::binary) << print_frames(folder / "report.pdf.prn");

  // The chain of program starts through `course run`.
  const fs::path chain_session = folder / "chain.session";
  bench::save_chain_session(chain_session, bin, folder / "chain.prn");
  const auto session_bytes = std::to_string(fs::file_size(chain_session));

  // One start of the controller, run straight (as `course run` would start
  // it) where the course has just come back from its first lesson program,
  // stopping where it starts the next.
  const fs::path fresh = folder / "fresh.session";
  const std::vector<std::string> controller_environment = {"COURSE_SESSION=" + fresh.string(),
                                                           "COURSE_STARTS=0", "COURSE_MAX_STARTS=0",
                                                           "COURSE_TRACE=", "COURSE_STOP_AT="};

  double course_total = 0, file_total = 0, noop_total = 0, chain_total = 0, print_total = 0,
         controller_total = 0, noop_one_total = 0;
  long print_peak = 0, controller_peak = 0;
  for (auto _ : state) {
    const Result pdf = demo_run.to_pdf();
    const Result noop =
        run({NOOP_EXEC, (folder / "noop.file").string(), session_bytes, std::to_string(starts)});
    const Result file = demo_run.to_file();
    const Result chain = run({course, "run", chain_session.string(), "visit-counter",
                              "--max-starts", std::to_string(starts)});
    for (const char* name : {"alone.pdf", "alone.pdf.prn"}) fs::remove(folder / name);
    const Measured print = measure(
        folder, {bin + "/course-print", "pdf", (folder / "alone.pdf").string()}, frames.string());
    for (const char* suffix : {"", ".course", ".lock"}) fs::remove(fresh.string() + suffix);
    run({course, "run", demo, "--session", fresh.string(), "--keys-file", demo + "/demo.keys",
         "--printer", "file:" + (folder / "fresh.prn").string(), "--max-starts", "2"});
    const Measured controller =
        measure(folder, {bin + "/course-controller"}, "/dev/null", controller_environment);
    const Result noop_one = run({NOOP_EXEC, (folder / "noop.file").string(), session_bytes, "1"});
    if (pdf.status != 0 || file.status != 0) {
      state.SkipWithError("the demo course did not end");
      break;
    }
    if (noop.status != 0 || chain.status != 5 || print.result.status != 0 ||
        controller.result.status != 5) {
      state.SkipWithError("a baseline or a helper did not run as expected");
      break;
    }
    course_total += pdf.seconds;
    file_total += file.seconds;
    noop_total += noop.seconds;
    chain_total += chain.seconds;
    print_total += print.result.seconds;
    controller_total += controller.result.seconds;
    noop_one_total += noop_one.seconds;
    print_peak = std::max(print_peak, print.peak_kb);
    controller_peak = std::max(controller_peak, controller.peak_kb);
    state.SetIterationTime(pdf.seconds);
  }
  const double runs = static_cast<double>(state.iterations());
  const auto ms = [&](double total) { return total / runs * 1e3; };
  state.counters["course_ms"] = ms(course_total);
  state.counters["noop_ms"] = ms(noop_total);
  state.counters["ratio"] = noop_total > 0 ? course_total / noop_total : 0;
  state.counters["file_printer_ms"] = ms(file_total);
  state.counters["file_printer_ratio"] = noop_total > 0 ? file_total / noop_total : 0;
  state.counters["chain_ms"] = ms(chain_total);
  state.counters["starts"] = starts;
  state.counters["print_ms"] = ms(print_total);
  state.counters["print_peak_kb"] = static_cast<double>(print_peak);
  state.counters["controller_ms"] = ms(controller_total);
  state.counters["noop_start_ms"] = ms(noop_one_total);
  state.counters["controller_peak_kb"] = static_cast<double>(controller_peak);
  fs::remove_all(folder);
}
BENCHMARK(DemoCourse)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The whole demo course taken headless by the learner of demo.keys (a fresh
// session each time, the report printed to a PDF), against a chain of as
// many program starts that do nothing (visit-counter handing to itself),
// measured in the same run. Reported as milliseconds for the course and for
// the chain, their ratio, and the number of program starts.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/session.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  double seconds = 0;
  int status = 0;
};

Result run(std::vector<std::string> args) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(end - start).count(),
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

int starts_in(const fs::path& trace) {
  std::ifstream in(trace);
  int starts = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("\"event\":\"start\"") != std::string::npos) ++starts;
  return starts;
}

void DemoCourse(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("course-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string course = std::string(COURSE_BIN_DIR) + "/course";
  const fs::path learner = folder / "learner.session";
  const fs::path trace = folder / "trace.jsonl";

  // The no-op chain's session.
  const fs::path chain_session = folder / "chain.session";
  platform::Session session = platform::new_session();
  session.programs = COURSE_BIN_DIR;
  session.printer = "file:" + (folder / "chain.prn").string();
  session.block.set(frame::cells::next_program, "visit-counter");
  session.block.set(frame::cells::module_arg[1], "1");
  session.block.set(frame::cells::module_arg[2], "5");
  session.block.set(frame::cells::module_arg[3], "20");
  platform::save_session(chain_session, session);

  double course_total = 0, chain_total = 0;
  int starts = 0;
  for (auto _ : state) {
    for (const char* suffix : {"", ".course", ".lock"}) fs::remove(learner.string() + suffix);
    fs::remove(trace);
    fs::remove(folder / "report.pdf");
    const Result demo =
        run({course, "run", DEMO_COURSE_DIR, "--session", learner.string(), "--keys-file",
             std::string(DEMO_COURSE_DIR) + "/demo.keys", "--trace", trace.string(), "--printer",
             "pdf:" + (folder / "report.pdf").string()});
    if (demo.status != 0) {
      state.SkipWithError("the demo course did not end");
      break;
    }
    starts = starts_in(trace);
    const Result chain = run({course, "run", chain_session.string(), "visit-counter",
                              "--max-starts", std::to_string(starts)});
    if (chain.status != 5) {
      state.SkipWithError("the chain did not stop at --max-starts");
      break;
    }
    course_total += demo.seconds;
    chain_total += chain.seconds;
    state.SetIterationTime(demo.seconds);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["course_ms"] = course_total / runs * 1e3;
  state.counters["noop_chain_ms"] = chain_total / runs * 1e3;
  state.counters["ratio"] = chain_total > 0 ? course_total / chain_total : 0;
  state.counters["starts"] = starts;
  fs::remove_all(folder);
}
BENCHMARK(DemoCourse)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The cost of one program start (save, exec, load) in a chain of 100 starts
// through `course run`, against the physical limit measured in the same run:
// a static program that replaces a file of the session's size durably and
// execs itself. Reported as milliseconds a start, their ratio, and the peak
// memory of the lesson programs of the chain.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/chain_session.h"
#include "platform/session.h"

namespace {

constexpr int chain = 100;

struct Result {
  double seconds = 0;
  long max_rss_kb = 0;
  int status = 0;
};

Result run(std::vector<std::string> args, const std::vector<std::string>& environment = {}) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (const auto& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::filesystem::path scratch() {
  const auto folder =
      std::filesystem::temp_directory_path() / ("course-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

void ProgramStart(benchmark::State& state) {
  const auto folder = scratch();
  const auto session_path = folder / "bench.session";
  bench::save_chain_session(session_path, COURSE_BIN_DIR, folder / "bench.prn");
  const auto size = std::filesystem::file_size(session_path);

  double course_total = 0, limit_total = 0;
  long peak_kb = 0;
  for (auto _ : state) {
    const Result course =
        run({std::string(COURSE_BIN_DIR) + "/course", "run", session_path.string(), "visit-counter",
             "--max-starts", std::to_string(chain)});
    if (course.status != 5) state.SkipWithError("the chain did not stop at --max-starts");
    const Result limit = run(
        {NOOP_EXEC, (folder / "noop.file").string(), std::to_string(size), std::to_string(chain)});
    // The programs alone, without the `course` process the run forks from:
    // the same chain started straight from its first program.
    const Result programs =
        run({std::string(COURSE_BIN_DIR) + "/visit-counter"},
            {"COURSE_SESSION=" + session_path.string(), "COURSE_STARTS=0",
             "COURSE_MAX_STARTS=" + std::to_string(chain), "COURSE_TRACE=", "COURSE_STOP_AT="});
    course_total += course.seconds;
    limit_total += limit.seconds;
    peak_kb = std::max(peak_kb, programs.max_rss_kb);
    state.SetIterationTime(course.seconds);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["start_ms"] = course_total / runs / chain * 1e3;
  state.counters["limit_ms"] = limit_total / runs / chain * 1e3;
  state.counters["ratio"] = course_total / limit_total;
  state.counters["peak_kb"] = static_cast<double>(peak_kb);
  state.counters["session_bytes"] = static_cast<double>(size);
  std::filesystem::remove_all(folder);
}
BENCHMARK(ProgramStart)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void SessionCodec(benchmark::State& state) {
  platform::Session session = platform::new_session();
  for (int i = 0; i < 31; ++i) session.block.set(frame::cells::subst[i], "substitution text");
  for (auto _ : state) {
    const std::string bytes = platform::encode_session(session);
    benchmark::DoNotOptimize(platform::decode_session(bytes, "bench"));
  }
}
BENCHMARK(SessionCodec);

}  // namespace

BENCHMARK_MAIN();

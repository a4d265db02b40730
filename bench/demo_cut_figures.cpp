// The demo course cut short everywhere a learner's keys can run out, and
// taken again to its end: how many of the cuts end as the course taken in one
// go (the same cells, screen, keyboard, place and printed report), as a row
// of the benchmark table:
//   demo-cut-figures BIN_DIR BENCH_DIR COURSES_DIR
// Every key position of demo.keys is a cut point; so is every program start
// (the run stopped there, as a kill at that moment leaves it). A cut inside a
// lesson program comes back to the program's start, and its keys are typed
// again. The cuts that differ are named on standard error.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "courses/cut_points.h"
#include "testsupport/course.h"

namespace fs = std::filesystem;

namespace {

// Runs `cut(i, name)` for i in 0..count in a few threads; returns how many
// ended as the straight run.
template <class Cut>
std::size_t in_parallel(std::size_t count, const std::string& kind, Cut cut) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> same{0};
  std::mutex report;
  const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 3, 1u, 6u);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&, w] {
      for (std::size_t i = next++; i < count; i = next++) {
        const std::string problem = cut(i, kind + std::to_string(w));
        if (problem.empty()) {
          ++same;
        } else {
          const std::lock_guard lock(report);
          std::cerr << kind << " " << i << ": " << problem << '\n';
        }
      }
    });
  for (std::thread& thread : threads) thread.join();
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: demo-cut-figures BIN_DIR BENCH_DIR COURSES_DIR\n";
    return 2;
  }
  setenv("COURSE_BIN", fs::absolute(argv[1]).c_str(), 1);
  const fs::path demo = fs::absolute(argv[3]) / "demo";
  if (!fs::exists(demo / "demo.keys")) return 0;  // no demo course in this build
  const testsupport::Scratch scratch;
  cut_points::Course course(demo, demo / "demo.keys", scratch.dir());
  if (course.straight().status != 0) {
    std::cerr << "the demo course does not run to its end: " << course.straight().messages;
    return 1;
  }
  const std::size_t keys = course.key_count();
  const std::size_t key_same =
      in_parallel(keys, "key", [&](std::size_t i, const std::string& name) {
        return cut_points::difference(course.cut_and_resume(i, course.comeback(i), name),
                                      course.straight());
      });
  const std::size_t starts = course.start_count();
  // Stopped before the first start is the course not begun; after the last,
  // it has ended.
  const std::size_t start_same =
      in_parallel(starts - 1, "start", [&](std::size_t i, const std::string& name) {
        return cut_points::difference(course.stop_and_resume(i + 1, name), course.straight());
      });
  std::cout << "| demo course cut before each of its " << keys
            << " keys and taken again to its end | " << key_same << " of " << keys
            << " cut points end as the straight run | the course taken in one go |  | all |\n";
  std::cout << "| demo course stopped at each of its " << starts - 1
            << " later program starts and taken again | " << start_same << " of " << starts - 1
            << " end as the straight run | the course taken in one go |  | all |\n";
  return key_same == keys && start_same == starts - 1 ? 0 : 1;
}

// The whole-process figures of the course, each against its reference
// measured in the same run, printed as rows of a Markdown table:
//   course-figures BIN_DIR BENCH_DIR [COURSES_DIR]
// BIN_DIR holds `course` and the lesson programs, BENCH_DIR the no-op
// references and the static-pie copy of visit-counter, COURSES_DIR the
// built demo course (its figure is left out when it is not there).
// COURSE_FIGURES=NAME... runs those figures only (one_command,
// program_starts, unread_keys, link_forms, keys_and_trace, demo_course,
// large_lesson, program_memory).
//
// A figure and its reference run in turn (A B A B ...); the medians are
// shown, and the ratio is the median of the pairs' ratios, so a drift of the
// machine's speed during the run moves both alike.
#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bench/figures/measure.h"

#ifndef COURSE_PROGRAM_LINK
#define COURSE_PROGRAM_LINK "-static"
#endif

namespace fs = std::filesystem;

namespace {

using namespace figures;

// Whether the executable names a dynamic loader (a PT_INTERP header); a
// static one loads no shared library, and runs as usual when asked to list
// them.
bool dynamically_linked(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr header{};
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr program{};
    in.seekg(static_cast<std::streamoff>(header.e_phoff +
                                         static_cast<Elf64_Off>(i) * header.e_phentsize));
    if (!in.read(reinterpret_cast<char*>(&program), sizeof program)) return false;
    if (program.p_type == PT_INTERP) return true;
  }
  return false;
}

class Bench {
 public:
  Bench(fs::path bin, fs::path bench, fs::path courses)
      : bin_(std::move(bin)),
        bench_(std::move(bench)),
        courses_(std::move(courses)),
        scratch_("course-figures"),
        disk_(scratch_.disk()),
        memory_(scratch_.memory()) {}

  // Every figure, or those COURSE_FIGURES names (blank-separated).
  void all() {
    const char* only = std::getenv("COURSE_FIGURES");
    const auto wanted = [&](const std::string& name) {
      return !only || !*only ||
             (" " + std::string(only) + " ").find(" " + name + " ") != std::string::npos;
    };
    if (wanted("one_command")) one_command();
    if (wanted("program_starts")) program_starts();
    if (wanted("unread_keys")) unread_keys();
    if (wanted("link_forms")) link_forms();
    if (wanted("keys_and_trace")) keys_and_trace();
    if (wanted("demo_course")) demo_course();
    if (wanted("large_lesson")) large_lesson();
    if (wanted("program_memory")) program_memory();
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
    must({"session", "new", file.string(), "--force"});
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
      if (label == "`course session get`") {
        // Repeated: min / median / max of 5 such medians, and the page faults.
        std::vector<double> as{p.a}, bs{p.b}, ratios{p.ratio};
        for (int again = 1; again < 5; ++again) {
          const Paired q =
              paired([&] { return run(command); }, [&] { return run(noop_start); }, 30, wall);
          as.push_back(q.a);
          bs.push_back(q.b);
          ratios.push_back(q.ratio);
        }
        row("one command: `course session get` of one cell, wall (min / median / max of 5 "
            "medians of 30)",
            spread(as, 2) + " ms", spread(bs, 2) + " ms (a static no-op started the same way)",
            spread(ratios, 2) + "x", "within 1.2x");
        row("one command: `course session get` of one cell, page faults",
            std::to_string(p.last_a.page_faults),
            std::to_string(p.last_b.page_faults) + " (the static no-op)", "", "");
        // Against another build's `course` on a session it made itself.
        if (const char* other = std::getenv("COURSE_BASELINE_BIN"); other && *other) {
          const std::string base = (fs::path(other) / "course").string();
          const fs::path base_session = disk_ / "baseline-get.session";
          const Outcome made = run({{base, "session", "new", base_session.string(), "--force"}});
          if (made.status != 0) std::cerr << "course-figures: the baseline made no session\n";
          const Command base_get{{base, "session", "get", base_session.string(), "lesson"}};
          std::vector<double> a_ms, b_ms, r;
          Paired last;
          for (int again = 0; again < 5; ++again) {
            last = paired([&] { return run(command); }, [&] { return run(base_get); }, 30, wall);
            a_ms.push_back(last.a);
            b_ms.push_back(last.b);
            r.push_back(last.ratio);
          }
          row("one command: `course session get` of one cell against the baseline build, wall "
              "(min / median / max of 5 medians of 30)",
              spread(a_ms, 2) + " ms", spread(b_ms, 2) + " ms (the baseline build's, its session)",
              spread(r, 2) + "x", "");
          row("one command: `course session get` of one cell against the baseline build, page "
              "faults",
              std::to_string(last.last_a.page_faults),
              std::to_string(last.last_b.page_faults) + " (the baseline build's)", "", "");
        }
      }
    }
    long count = 0;
    if (dynamically_linked(course())) {
      Command libraries{{course(), "--help"}, {"LD_TRACE_LOADED_OBJECTS=1"}, true};
      const Outcome listed = run(libraries);
      count = std::count(listed.out.begin(), listed.out.end(), '\n');
    }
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
      if (!durable) continue;
      // A save writes one slot of the session in place and flushes it once:
      // its limit is a no-op that does as much.
      const Command once{
          {noop(), (folder / "noop.in-place").string(), size, std::to_string(chain), "in-place"}};
      const Paired q = paired(
          [&] {
            fs::copy_file(start, session, fs::copy_options::overwrite_existing);
            return run(chain_run);
          },
          [&] { return run(once); }, 10, wall);
      std::vector<double> a_each, b_each;
      for (const double ms : q.as) a_each.push_back(ms / chain);
      for (const double ms : q.bs) b_each.push_back(ms / chain);
      row("program start through `course run` (disk; min / median / max of 10 chains of " +
              std::to_string(chain) + ")",
          spread(a_each, 3) + " ms", spread(b_each, 3) + " ms (write in place, one flush, exec)",
          spread(q.ratios, 2) + "x", "within 1.1x");
    }
  }

  // A program start with 10,000 and 100,000 keys of the key script left
  // unread (visit-counter waits for none) against one with none, on disk.
  // Each round runs chains of 100 and 400 starts of each: the cost of a
  // start is the second's time less the first's, over 300, so what the run
  // does once (reading the keys given, writing them into the session) is
  // left out. With COURSE_BASELINE_BIN, the same with that build's `course`
  // and programs, on sessions it made.
  void unread_keys() {
    unread_keys_of(bin_, "");
    if (const char* other = std::getenv("COURSE_BASELINE_BIN"); other && *other)
      unread_keys_of(other, ", the baseline build");
  }

  void unread_keys_of(const fs::path& bin, const std::string& whose) {
    constexpr int rounds = 7;
    constexpr int shorter_chain = 100;
    constexpr int longer_chain = 400;
    const std::string runner = (bin / "course").string();
    const std::vector<int> counts{0, 10000, 100000};
    const fs::path folder = disk_;
    std::map<int, std::vector<double>> each;
    std::map<int, fs::path> starts;
    const fs::path session = folder / "keys-chain.session";
    for (const int count : counts) {
      const fs::path start = folder / ("keys-chain-" + std::to_string(count) + ".start");
      std::error_code ignored;
      fs::remove(start, ignored);
      const auto made = [&](std::vector<std::string> args) {
        args.insert(args.begin(), runner);
        if (run({args}).status != 0) std::cerr << "course-figures: set-up failed\n";
      };
      made({"session", "new", start.string(), "--force"});
      made({"session", "set", start.string(), "module_arg[1]=1", "module_arg[2]=5",
            "module_arg[3]=20", "next_program=visit-counter"});
      if (count > 0) {
        // abc<Enter>: four keys.
        const fs::path keys = folder / "keys-chain.keys";
        {
          std::ofstream out(keys);
          for (int i = 0; i < count / 4; ++i) out << "abc<Enter>\n";
        }
        const Outcome set = run({{runner, "run", start.string(), "visit-counter", "--keys-file",
                                  keys.string(), "--max-starts", "0"}});
        if (set.status != 5) std::cerr << "course-figures: the keys were not set\n";
      }
      starts[count] = start;
    }
    const auto chain = [&](int count, int length) {
      fs::copy_file(starts[count], session, fs::copy_options::overwrite_existing);
      return run({{runner, "run", session.string(), "visit-counter", "--max-starts",
                   std::to_string(length)}})
          .wall_ms;
    };
    for (int round = 0; round <= rounds; ++round)
      for (const int count : counts) {
        const double shorter = chain(count, shorter_chain);
        const double longer = chain(count, longer_chain);
        // The first round warms up.
        if (round > 0) each[count].push_back((longer - shorter) / (longer_chain - shorter_chain));
      }
    for (const int count : counts) {
      if (count == 0) continue;
      std::vector<double> ratios;
      for (std::size_t i = 0; i < each[count].size(); ++i)
        ratios.push_back(each[count][i] / each[0][i]);
      row("program start with " + std::string(count == 10000 ? "10,000" : "100,000") +
              " keys of the script unread (disk" + whose + "; min / median / max of " +
              std::to_string(rounds) + " rounds, a start the time of 400 less that of 100)",
          spread(each[count], 3) + " ms", spread(each[0], 3) + " ms (no key unread)",
          spread(ratios, 2) + "x", "the same cost");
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
    must({"session", "new", session.string(), "--force"});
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
  // durable no-op starts as it has program starts, on disk and on tmpfs.
  void demo_course() {
    const fs::path demo = courses_ / "demo";
    if (courses_.empty() || !fs::exists(demo / "course.toml") || !fs::exists(demo / "demo.keys")) {
      row("demo course played headless", "no demo course in this build", "", "", "within 1.2x");
      return;
    }
    for (const bool on_disk : {true, false}) {
      const fs::path place = on_disk ? disk_ : memory_;
      // Each run in a new folder: the session, and the report beside it.
      const fs::path folder = place / "demo";
      const fs::path session = folder / "learner.session";
      const fs::path trace = place / "demo.trace";
      // As the course sets it (its report a PDF beside the session), or with
      // the printed bytes appended to a file.
      const auto play_with = [&](const std::string& runner, bool traced, bool to_file) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::create_directories(folder);
        std::vector<std::string> args{runner,
                                      "run",
                                      demo.string(),
                                      "--session",
                                      session.string(),
                                      "--keys-file",
                                      (demo / "demo.keys").string()};
        if (traced) args.insert(args.end(), {"--trace", trace.string()});
        if (to_file)
          args.insert(args.end(), {"--printer", "file:" + (place / "demo.prn").string()});
        return run({args});
      };
      const auto play = [&](bool traced, bool to_file) {
        return play_with(course(), traced, to_file);
      };
      const Outcome first = play(true, false);
      std::ifstream lines(trace);
      std::string line;
      long starts = 0;
      while (std::getline(lines, line))
        if (line.find("\"event\":\"start\"") != std::string::npos) ++starts;
      if (first.status != 0 || starts == 0) {
        row("demo course played headless",
            "did not play (exit " + std::to_string(first.status) + ")", "", "", "within 1.2x");
        return;
      }
      const std::string size = std::to_string(fs::file_size(session));
      std::vector<std::string> limit_args{noop(), (place / "noop.file").string(), size,
                                          std::to_string(starts)};
      // tmpfs has no disk: its no-op does not flush either, as the session does not.
      if (!on_disk) limit_args.push_back("no-fsync");
      const Command limit{limit_args};
      for (const bool to_file : {false, true}) {
        const Paired p =
            paired([&] { return play(false, to_file); }, [&] { return run(limit); }, 7, wall);
        row(std::string("demo course played headless with its key script (") +
                std::to_string(starts) + " starts, " + (on_disk ? "disk" : "tmpfs") +
                (to_file ? ", the report to a file:" : ", the report a PDF as the course sets it") +
                "; min / median / max of 7)",
            spread(p.as, 1) + " ms",
            spread(p.bs, 1) + " ms (" + std::to_string(starts) +
                (on_disk ? " durable no-op starts)" : " no-op starts without fsync)"),
            spread(p.ratios, 2) + "x", "within 1.2x");
      }
      // Against another build's `course` and programs, by turns, with its
      // own copy of the course; CPU time and context switches besides.
      const char* other = std::getenv("COURSE_BASELINE_BIN");
      if (on_disk || !other || !*other) continue;
      const std::string base = (fs::path(other) / "course").string();
      const fs::path base_demo = fs::path(other).parent_path() / "courses" / "demo";
      if (!fs::exists(base_demo / "course.toml")) continue;
      const auto base_play = [&](bool to_file) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::create_directories(folder);
        std::vector<std::string> args{base,
                                      "run",
                                      base_demo.string(),
                                      "--session",
                                      session.string(),
                                      "--keys-file",
                                      (base_demo / "demo.keys").string()};
        if (to_file)
          args.insert(args.end(), {"--printer", "file:" + (place / "demo.prn").string()});
        return run({args});
      };
      for (const bool to_file : {false, true}) {
        const Paired p = paired([&] { return play(false, to_file); },
                                [&] { return base_play(to_file); }, 15, wall);
        const Paired cpu =
            paired([&] { return play(false, to_file); }, [&] { return base_play(to_file); }, 7,
                   [](const Outcome& o) { return o.cpu_ms; });
        row(std::string("demo course played headless (tmpfs, ") +
                (to_file ? "the report to a file:" : "the report a PDF") +
                ") against the baseline build, wall (min / median / max of 15); CPU",
            spread(p.as, 1) + " ms; " + fixed(cpu.a, 1) + " ms",
            spread(p.bs, 1) + " ms; " + fixed(cpu.b, 1) + " ms (the baseline build's)",
            spread(p.ratios, 2) + "x; " + fixed(cpu.ratio, 2) + "x", "");
      }
    }
  }

  // `course run` of a course with a large lesson source, up to its first
  // wait: with the labels of the source kept from the run before, against
  // the same with no cache folder to keep them in (the source read and
  // checked at every run).
  void large_lesson() {
    const fs::path demo = courses_ / "demo";
    if (courses_.empty() || !fs::exists(demo / "lesson.src")) return;
    const fs::path big = disk_ / "large-lesson";
    std::error_code ignored;
    fs::remove_all(big, ignored);
    fs::copy(demo, big, fs::copy_options::recursive);
    constexpr int extra = 45000;
    {
      std::ofstream source(big / "lesson.src", std::ios::app);
      source << "[filler]\n";
      for (int i = 0; i < extra; ++i) source << "A record of the appendix, number " << i << "\n";
    }
    must({"lesson", "build", (big / "lesson.src").string(), (big / "lesson.txt").string()});
    const long records = static_cast<long>(fs::file_size(big / "lesson.txt") / 40);
    const fs::path session = disk_ / "large.session";
    const fs::path cache = disk_ / "large-cache";
    const fs::path no_cache = disk_ / "not-a-folder";
    std::ofstream(no_cache) << "a file where the cache folder would be\n";
    const auto start = [&](const fs::path& cache_home) {
      return [&, cache_home] {
        fs::remove(session, ignored);
        return run({{course(), "run", big.string(), "--session", session.string(), "--keys", "Q"},
                    {"XDG_CACHE_HOME=" + cache_home.string()}});
      };
    };
    const Paired p = paired(start(cache), start(no_cache), 7, wall);
    if (p.last_a.status != p.last_b.status)
      std::cerr << "course-figures: the large course ended otherwise without a cache\n";
    const Paired memory = paired(start(cache), start(no_cache), 1,
                                 [](const Outcome& o) { return static_cast<double>(o.peak_kb); });
    row("`course run` of a course of " + std::to_string(records) +
            " lesson records to its first wait (min / median / max of 7)",
        spread(p.as, 1) + " ms, " + mb(memory.last_a.peak_kb),
        spread(p.bs, 1) + " ms, " + mb(memory.last_b.peak_kb) +
            " (the lesson source read at every run)",
        spread(p.ratios, 2) + "x", "");
  }

  // The peak memory of each program, as it ran in the demo course when
  // there is one, else started on its own in a new session (no keys, no
  // lesson file) until its first wait for a key; the lesson programs that
  // the demo course did not start are started on their own too.
  void program_memory() {
    std::map<std::string, long> peaks;
    std::map<std::string, std::string> where;
    if (const fs::path demo = courses_ / "demo";
        !courses_.empty() && fs::exists(demo / "course.toml")) {
      std::error_code ignored;
      fs::remove(disk_ / "peaks.session", ignored);
      const Peaks demo_peaks = peaks_by_program(
          {{course(), "run", demo.string(), "--session", (disk_ / "peaks.session").string(),
            "--keys-file", (demo / "demo.keys").string(), "--printer",
            "pdf:" + (disk_ / "peaks.pdf").string()}});
      for (const auto& [name, kb] : demo_peaks.kb) {
        peaks[name] = kb;
        where[name] = "in the demo course";
      }
    }
    const fs::path session = disk_ / "memory.session";
    for (const auto& entry : fs::directory_iterator(bin_)) {
      const std::string name = entry.path().filename().string();
      if (name == "course" || name.starts_with("course-") || !entry.is_regular_file() ||
          peaks.contains(name))
        continue;
      must({"session", "new", session.string(), "--force"});
      Peaks alone = peaks_by_program({{course(), "run", session.string(), name}});
      peaks[name] = alone.kb[name];
      where[name] = "on its own, to its first wait";
    }
    for (const auto& [name, kb] : peaks) {
      const bool lesson_program = name != "course" && !name.starts_with("course-");
      row("peak memory: " + name + (where[name].empty() ? "" : " (" + where[name] + ")"), mb(kb),
          "", "", lesson_program ? "under 4 MB" : "");
    }
  }

  fs::path bin_, bench_, courses_;
  Scratch scratch_;
  fs::path disk_, memory_;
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

// The front ends' figures, each beside its reference measured in the same
// run, printed as rows of a Markdown table:
//   front-end-figures BIN_DIR BENCH_DIR [COURSES_DIR]
//
//   terminal     key to first screen byte (80-column text and the 320x200
//                screen), idle wake-ups and bytes for a one-character change,
//                from BENCH_DIR/terminal-latency against its C echo and the
//                waiting program
//   window       from BENCH_DIR/window-idle where it is built (its own
//                display): idle with and without a blinking cursor, key to
//                screen against one frame and, by turns, against BENCH_DIR/x-row-echo
//                (an X client that draws one row a key); else an idle window whose cursor
//                blinks on SDL's offscreen driver against the program waiting
//                under it
//   memory       the peak memory of each front end while it shows a
//                program that waits for a key, on the text and the 320x200
//                screen
//   server       from BENCH_DIR/server-load where it is built: 10, 100 and
//                500 learners typing the demo course's keys at once (key to
//                screen against one learner alone, memory a learner against
//                the lesson program, CPU while they wait against while they
//                type) and the peak memory of the server and a stream display;
//                key in chromium's page to the canvas's next paint, alone and
//                with 500 others typing; with COURSE_BASELINE_BIN set (another
//                build's bin folder), the server's CPU a typed key against that
//                build's, 100 learners typing the demo course's keys
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures/measure.h"

namespace fs = std::filesystem;

namespace {

using namespace figures;

class Bench {
 public:
  Bench(fs::path bin, fs::path bench) : bin_(std::move(bin)), bench_(std::move(bench)) {}

  void all() {
    terminal();
    window();
    front_end_memory();
    server();
  }

 private:
  std::string course() const { return (bin_ / "course").string(); }
  bool has(const std::string& name) const { return fs::exists(bin_ / name); }

  void must(std::vector<std::string> args) {
    args.insert(args.begin(), course());
    if (run({args}).status != 0) {
      std::fprintf(stderr, "front-end-figures: set-up failed: %s %s\n", args[1].c_str(),
                   args[2].c_str());
      std::exit(1);
    }
  }

  // A session in which text-entry waits in a 30-character field on `screen`
  // (its cursor shown).
  fs::path text_entry_session(const std::string& screen) {
    const fs::path file = scratch_.disk() / (screen + ".session");
    must({"session", "new", file.string(), "--force"});
    must({"session", "set", file.string(), "screen=" + screen, "next_program=", "module_arg[1]=1",
          "module_arg[2]=3", "module_arg[3]=2", "module_arg[4]=30"});
    return file;
  }

  void terminal() {
    const fs::path latency = bench_ / "terminal-latency";
    if (!has("course-terminal") || !fs::exists(latency)) return;
    const Outcome o = run({{latency.string(), "--course", course(), "--echo",
                            (bench_ / "pty-echo").string(), "--keys", "400"},
                           {},
                           true});
    if (o.status != 0) {
      row("terminal front end", "did not run (exit " + std::to_string(o.status) + ")", "", "", "");
      return;
    }
    for (const std::string& line : lines_of(o.out)) {
      double median = 0, p99 = 0, echo_median = 0, echo_p99 = 0, r1 = 0, r2 = 0;
      double idle = 0, program = 0;
      std::size_t text = 0, graphics = 0;
      char what[64] = {};
      if (std::sscanf(line.c_str(),
                      "terminal, %63[^:]: key to first screen byte %lf / %lf ms (median / p99), "
                      "C echo %lf / %lf ms, ratio %lf / %lf",
                      what, &median, &p99, &echo_median, &echo_p99, &r1, &r2) == 7) {
        row(std::string("key to first screen byte, terminal, ") + what + " (median / p99)",
            fixed(median, 2) + " / " + fixed(p99, 2) + " ms",
            fixed(echo_median, 2) + " / " + fixed(echo_p99, 2) +
                " ms (a C echo in the same kind of pty)",
            fixed(median / echo_median, 1) + "x / " + fixed(p99 / echo_p99, 1) + "x",
            "p99 under 2 ms");
      } else if (std::sscanf(line.c_str(),
                             "terminal, idle front end: %lf wake-ups a second, the waiting "
                             "program %lf",
                             &idle, &program) == 2) {
        row("wake-ups of an idle terminal front end", fixed(idle, 1) + " a second",
            fixed(program, 1) + " a second (the waiting program)", "", "0 a second");
      } else if (std::sscanf(line.c_str(),
                             "terminal, one-character change: %zu bytes (text), %zu bytes", &text,
                             &graphics) == 2) {
        row("bytes for a one-character change (text / graphics)",
            std::to_string(text) + " / " + std::to_string(graphics), "7 (cursor move + character)",
            fixed(static_cast<double>(text) / 7.0, 1) + "x / " +
                fixed(static_cast<double>(graphics) / 7.0, 1) + "x",
            "at most 16 (text)");
      }
    }
  }

  // The window: from BENCH_DIR/window-idle on a display of its own where it
  // is built, else on SDL's offscreen driver here.
  void window() {
    if (!has("course-window")) return;
    const fs::path idle = bench_ / "window-idle";
    if (fs::exists(idle)) {
      window_on_a_display(idle);
    } else {
      window_offscreen();
    }
  }

  void window_on_a_display(const fs::path& idle) {
    std::vector<std::string> args{idle.string(), "--course", course(), "--keys", "500"};
    if (const fs::path reference = bench_ / "x-row-echo"; fs::exists(reference))
      args.insert(args.end(), {"--reference", reference.string()});
    const Outcome o = run({args, {}, true});
    if (o.status != 0) {
      row("window front end", "did not run (exit " + std::to_string(o.status) + ")", "", "", "");
      return;
    }
    for (const std::string& line : lines_of(o.out)) {
      if (line.starts_with("| ")) {  // a row of its own (key to screen against x-row-echo)
        std::printf("%s\n", line.c_str());
        continue;
      }
      char what[64] = {};
      double share = 0, wakes = 0, megabytes = 0, median = 0, p99 = 0;
      long threads = 0;
      if (std::sscanf(line.c_str(),
                      "window, idle %63[^:]: %lf %% of a core, %lf wake-ups a second, %ld "
                      "threads, %lf MB",
                      what, &share, &wakes, &threads, &megabytes) == 5) {
        const bool blinking = std::string(what).find("blinking") != std::string::npos;
        row(std::string("idle window, ") + what,
            fixed(share, 2) + " % of a core, " + fixed(wakes, 1) + " wake-ups a second, " +
                std::to_string(threads) + " threads, " + fixed(megabytes, 1) + " MB",
            "", "",
            blinking ? "a redraw of one cell about 3.75 times a second" : "0 wake-ups a second");
      } else if (std::sscanf(line.c_str(), "window, key to screen: %lf / %lf ms", &median, &p99) ==
                 2) {
        row("key to screen, window (median / p99)",
            fixed(median, 2) + " / " + fixed(p99, 2) + " ms", "16.7 ms (one frame)",
            fixed(median / 16.7, 2) + "x / " + fixed(p99 / 16.7, 2) + "x", "under one frame");
      }
    }
  }

  // The window front end over text-entry's field, nothing typed, for three
  // seconds after it settled.
  void window_offscreen() {
    const fs::path session = text_entry_session("text80");
    Started play({{course(), "play", session.string(), "text-entry", "--display", "window"},
                  {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}},
                 false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const pid_t program = descendant_named(play.pid(), "text-entry");
    const Looked front_before = look_at(play.pid());
    const Looked program_before = program > 0 ? look_at(program) : Looked{};
    const auto began = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const Looked front_after = look_at(play.pid());
    const Looked program_after = program > 0 ? look_at(program) : Looked{};
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    play.stop();
    const double share = (front_after.cpu_ms - front_before.cpu_ms) / (seconds * 10.0);
    const double wakes =
        static_cast<double>(front_after.switches - front_before.switches) / seconds;
    const double program_wakes =
        static_cast<double>(program_after.switches - program_before.switches) / seconds;
    row("idle window with a blinking text cursor",
        fixed(share, 1) + " % of a core, " + fixed(wakes, 1) + " wake-ups a second, " +
            std::to_string(front_after.threads) + " threads, " + mb(front_after.peak_kb),
        fixed(program_wakes, 1) + " wake-ups a second (the waiting program)", "",
        "a redraw of one cell about 3.75 times a second");
  }

  // Each front end shown for a second and a half over text-entry waiting in
  // its field, on the text screen and on the 320x200 screen; the larger
  // peak of the two.
  void front_end_memory() {
    struct FrontEnd {
      std::string executable, display, goal;
      std::vector<std::string> environment;
      bool terminal;
    };
    const std::vector<FrontEnd> front_ends{
        {"course-terminal", "terminal", "under 12 MB", {"TERM=xterm-256color"}, true},
        {"course-window",
         "window",
         "under 60 MB",
         {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"},
         false},
    };
    for (const FrontEnd& front_end : front_ends) {
      if (!has(front_end.executable)) continue;
      long peak = 0, program_peak = 0;
      for (const std::string screen : {"text80", "graphics"}) {
        const fs::path session = text_entry_session(screen);
        Started play(
            {{course(), "play", session.string(), "text-entry", "--display", front_end.display},
             front_end.environment},
            front_end.terminal);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (const pid_t program = descendant_named(play.pid(), "text-entry"); program > 0)
          program_peak = std::max(program_peak, look_at(program).peak_kb);
        peak = std::max(peak, look_at(play.pid()).peak_kb);
        play.stop();
      }
      row("peak memory: " + front_end.display + " front end (" + front_end.executable + ")",
          mb(peak), mb(program_peak) + " (the lesson program under it)", "", front_end.goal);
    }
  }

  void server() {
    const fs::path load = bench_ / "server-load";
    if (!fs::exists(load)) return;
    const Outcome o =
        run({{load.string(), "--rows", "--course", "demo", "--learners", "10,100,500"}, {}, true});
    std::fputs(o.out.c_str(), stdout);
    std::fflush(stdout);
    if (o.status != 0)
      row("server", "did not run to its end (exit " + std::to_string(o.status) + ")", "", "", "");
    // The page in chromium, alone and while 500 others type.
    const Outcome page = run({{load.string(), "--browser", "--learners", "0,500"}, {}, true});
    std::fputs(page.out.c_str(), stdout);
    std::fflush(stdout);
    if (page.status != 0)
      row("chromium, key in the page to the canvas",
          "did not run (exit " + std::to_string(page.status) +
              "; chromium and chromedriver are needed)",
          "", "", "");
    // The server's CPU a typed key against another build's programs, where
    // COURSE_BASELINE_BIN names that build's bin folder.
    if (const char* baseline = std::getenv("COURSE_BASELINE_BIN"); baseline && *baseline) {
      const Outcome cpu = run({{load.string(), "--course", "demo", "--learners", "100", "--keys",
                                "300", "--pause", "100", "--baseline-bin", baseline},
                               {},
                               true});
      std::fputs(cpu.out.c_str(), stdout);
      std::fflush(stdout);
      if (cpu.status != 0)
        row("server CPU a typed key", "did not run (exit " + std::to_string(cpu.status) + ")", "",
            "", "");
    }
  }

  fs::path bin_, bench_;
  Scratch scratch_{"front-end-figures"};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: front-end-figures BIN_DIR BENCH_DIR [COURSES_DIR]\n");
    return 2;
  }
  Bench bench(argv[1], argv[2]);
  bench.all();
  return 0;
}

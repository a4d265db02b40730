#include "controller/controller.h"

#include <algorithm>
#include <cmath>

#include "controller/pages.h"
#include "controller/restart.h"
#include "course/programs.h"
#include "course/progress.h"
#include "frame/pause.h"

namespace controller {

namespace {

using namespace frame::cells;

// The wait a page leaves to the program that follows it.
struct HandedWait {
  bool given = false;
  Wait wait = Wait::none;
  std::string prompt;
  std::string pos;
  int page_step = 0;
};

int wait_kind(double pause_mode) {
  if (!std::isfinite(pause_mode) || std::fabs(pause_mode) > 1e9) return 0;
  return static_cast<int>(std::lround(pause_mode)) & 15;
}

// The rounded value of a number cell as the programs take it.
double rounded(double value) {
  return std::isfinite(value) ? std::nearbyint(value) : value;
}

class Driver {
 public:
  Driver(frame::Console& console, frame::Block& block, const Course& course, std::uint64_t id)
      : console_(console), block_(block), course_(course), id_(id) {}

  std::string drive(const Entry& entry) {
    Progress progress = read_progress(block_);
    if (progress.begun && progress.course != id_ && course_.former_identity != 0 &&
        progress.course == course_.former_identity)
      progress.course = id_;  // begun before the course had an identity of its own
    if (!progress.begun) {
      progress = fresh();
    } else if (progress.course != id_ || progress.step < 0 || progress.step > step_count() ||
               (progress.step == step_count() && progress.phase != Phase::finished)) {
      if (!notice({"This course has changed since you last took it.",
                   "It starts again from its beginning; your answers to its questions are kept."},
                  "Press SPACE to begin, Q to stop"))
        return "";
      start_again();
      progress = progress_;
    }
    progress_ = progress;
    switch (progress_.phase) {
      case Phase::running:
        if (entry.handed_over && entry.last_program == step().run.program) {
          if (block_.truth(quit_flag)) return stop_at(progress_.resume);
          progress_.phase = Phase::handing_back;
        } else {
          // The program was cut short (stopped, killed, a fault): it runs
          // again from the page that led to it, on the cells it first had.
          restore_for_restart(block_, progress_.step);
          progress_.step = progress_.resume;
          progress_.phase = Phase::begin;
        }
        break;
      case Phase::finished:
        if (!notice({"You have finished this course."}, "Press SPACE to start again, Q to leave"))
          return "";
        start_again();
        break;
      case Phase::begin:
      case Phase::handing_back:
        break;
    }
    if (progress_.phase == Phase::handing_back) {
      // Kept before the wait: a run that ends during it (the keys ran out,
      // the learner closed the window) comes back to this wait.
      save_place();
      if (!hand_back_wait()) return stop_here();
      ++progress_.step;
      progress_.phase = Phase::begin;
    }
    return run_steps();
  }

 private:
  int step_count() const { return static_cast<int>(course_.steps.size()); }
  const Step& step() const { return course_.steps[static_cast<std::size_t>(progress_.step)]; }

  Progress fresh() const {
    Progress progress;
    progress.begun = true;
    progress.course = id_;
    return progress;
  }

  // The course stops: the learner takes it up at `step` next time.
  std::string stop_at(int at) {
    progress_.step = at;
    progress_.phase = Phase::begin;
    return stop_here();
  }
  std::string stop_here() {
    save_place();
    return "";
  }

  // The place into the reserved range, with what a reader of the session
  // needs to tell where the learner is: the number of steps and the id of
  // the current one.
  void save_place() {
    progress_.steps = step_count();
    progress_.id = progress_.step < step_count() ? step().id : std::string();
    write_progress(block_, progress_);
  }

  std::string run_steps() {
    HandedWait handed;
    while (progress_.step < step_count()) {
      const Step& current = step();
      // Every step begins with the place kept: a run that ends on this
      // step's screen comes back to it.
      save_place();
      for (const auto& [n, text] : current.subst) block_.set(subst[n], text);
      for (const auto& [n, value] : current.status) block_.set(status_table[n], value);
      HandedWait wait = std::exchange(handed, HandedWait{});
      switch (current.kind) {
        case StepKind::page: {
          const std::string pos = show_page(console_, block_, current.page);
          const int next = progress_.step + 1;
          if (current.page.wait != Wait::none && next < step_count() &&
              course_.steps[static_cast<std::size_t>(next)].kind == StepKind::run &&
              course_.steps[static_cast<std::size_t>(next)].run.start_pause) {
            handed = {true, current.page.wait, current.page.prompt, pos, progress_.step};
          } else if (!controller_wait(current.page.wait, current.page.prompt, pos)) {
            return stop_here();
          }
          progress_.step = next;
          break;
        }
        case StepKind::questions:
          console_.keep_place();
          ask_questions(console_, block_, course_);
          ++progress_.step;
          break;
        case StepKind::run:
          fill(current.run, wait);
          keep_for_restart(block_, progress_.step);
          progress_.phase = Phase::running;
          progress_.resume = wait.given ? wait.page_step : progress_.step;
          save_place();
          return current.run.program;
        case StepKind::branch:
          progress_.step = jumps(current.branch) ? current.branch.target : progress_.step + 1;
          break;
        case StepKind::end:
          progress_.step = step_count();
          break;
      }
    }
    progress_.phase = Phase::finished;
    progress_.step = step_count();
    progress_.resume = 0;
    return stop_here();
  }

  bool jumps(const Branch& branch) const {
    if (branch.compare == Compare::always) return true;
    if (branch.type == CellType::string) {
      const bool same = block_.str(frame::StrCell{branch.at}) == branch.text;
      return branch.compare == Compare::equals ? same : !same;
    }
    const double value = rounded(block_.num(frame::NumCell{branch.at}));
    switch (branch.compare) {
      case Compare::equals:
        return value == branch.number;
      case Compare::not_equals:
        return value != branch.number;
      case Compare::at_least:
        return value >= branch.number;
      case Compare::below:
        return value < branch.number;
      case Compare::always:
        break;
    }
    return true;
  }

  // Every cell a program reads, as the run step describes it.
  void fill(const Run& run, const HandedWait& wait) {
    block_.set(true_cell, -1);
    block_.set(false_cell, 0);
    block_.set(first_record, run.first_record);
    block_.set(last_record, run.last_record);
    for (int i = 1; i < module_args; ++i)
      block_.set(module_arg[i], run.args[static_cast<std::size_t>(i)]);
    block_.set(pause_mode, wait.given ? static_cast<int>(wait.wait) : 0);
    block_.set(prompt_text, wait.given ? wait.prompt : std::string());
    block_.set(prompt_pos, wait.given ? wait.pos : std::string("2579"));
    block_.set(quit_flag, 0);
    block_.set(exit_pause_mode, run.exit_pause_mode);
    block_.set(pause_mode_add, run.pause_mode_add);
    for (int i = 0; i < prompt_slots; ++i)
      block_.set(prompt_list[i], run.prompt_list[static_cast<std::size_t>(i)]);
    block_.set(prompt_index, run.prompt_index);
    for (int k = 0; k < colour_slots; ++k)
      block_.set(colour_table[k], run.colour_table[static_cast<std::size_t>(k)]);
    block_.set(colour_override_a, run.colour_override ? -1 : 0);
    block_.set(colour_override_b, 0);
    block_.set(text_colour_loc, 78);
    block_.set(image_dir, course_.image_dir);
    if (run.has_shared_picture) {
      const auto area = block_.bytes(shared_picture);
      std::fill(area.begin(), area.end(), std::uint8_t{0});
      std::copy_n(run.shared_picture.begin(), std::min(run.shared_picture.size(), area.size()),
                  area.begin());
    }
    block_.set(next_program, controller_program);
  }

  // The controller's own wait on its screen, by the pause protocol; false
  // when the learner quit.
  bool controller_wait(Wait wait, const std::string& prompt, const std::string& pos) {
    if (wait == Wait::none) return true;
    block_.set(pause_mode, static_cast<int>(wait));
    block_.set(prompt_text, prompt);
    block_.set(prompt_pos, pos);
    block_.set(quit_flag, 0);
    console_.keep_place();  // a learner who closes the window here comes back here
    frame::pause(console_, block_);
    return !block_.truth(quit_flag);
  }

  // The wait the program handed back: the run step's exit prompt shown at
  // prompt_pos, then the pause, which erases what was shown. A prompt longer
  // than the row has room for from there moves left so that it ends in the
  // last column (prompt_pos follows it, so that the pause erases it all). A
  // place off the screen shows no prompt.
  bool hand_back_wait() {
    const int kind = wait_kind(block_.num(pause_mode));
    if (kind == 0) {
      block_.set(pause_mode, 0);
      return true;
    }
    const std::string pos = block_.str(prompt_pos);
    int row = 0;
    int column = 0;
    if (pos.size() == 4 &&
        std::all_of(pos.begin(), pos.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      row = std::stoi(pos.substr(0, 2));
      column = std::stoi(pos.substr(2, 2));
    }
    std::string shown;
    if (row < 1 || row > 25 || column < 1 || column > console_.columns()) {
      block_.set(prompt_pos, "2501");
    } else {
      const std::string& prompt = step().run.exit_prompt;
      const int room = console_.columns() - column + 1;
      if (static_cast<int>(prompt.size()) > room) {
        column = std::max(1, console_.columns() - static_cast<int>(prompt.size()) + 1);
        block_.set(prompt_pos, (row < 10 ? "0" : "") + std::to_string(row) +
                                   (column < 10 ? "0" : "") + std::to_string(column));
      }
      shown = prompt.substr(0, static_cast<std::size_t>(console_.columns() - column + 1));
      console_.locate(row, column);
      if (!shown.empty()) console_.print(shown);
    }
    block_.set(prompt_text, shown);
    block_.set(quit_flag, 0);
    console_.keep_place();
    const double left = block_.num(pause_mode);
    frame::pause(console_, block_);
    if (!block_.truth(quit_flag)) return true;
    // The learner stopped here: the course taken again comes back to this
    // wait, which the pause has reset.
    block_.set(pause_mode, left);
    block_.set(quit_flag, 0);
    return false;
  }

  // A page of the controller's own with a Space-or-Q wait; false on Q.
  bool notice(const std::vector<std::string>& lines, const std::string& prompt) {
    Page page;
    page.lines.push_back(std::string(static_cast<std::size_t>(std::max<int>(
                                         0, (78 - static_cast<int>(course_.title.size())) / 2)),
                                     ' ') +
                         course_.title);
    page.lines.emplace_back();
    for (const std::string& line : lines) page.lines.push_back(line);
    page.row = 8;
    page.prompt = prompt;
    page.wait = Wait::space_or_quit;
    const std::string pos = show_page(console_, block_, page);
    return controller_wait(page.wait, page.prompt, pos);
  }

  // A fresh block for a new pass; the learner's scenario is kept.
  void start_again() {
    std::array<std::string, 9> scenario;
    for (std::size_t j = 0; j < scenario.size(); ++j)
      scenario[j] = block_.str(frame::StrCell{frame::cell_offset(0xB40 + 4 * j)});
    block_ = frame::Block();
    block_.set(true_cell, -1);
    block_.set(false_cell, 0);
    block_.set(text_colour_loc, 78);
    for (std::size_t j = 0; j < scenario.size(); ++j)
      block_.set(frame::StrCell{frame::cell_offset(0xB40 + 4 * j)}, scenario[j]);
    progress_ = fresh();
  }

  frame::Console& console_;
  frame::Block& block_;
  const Course& course_;
  std::uint64_t id_;
  Progress progress_;
};

}  // namespace

std::string drive(frame::Console& console, frame::Block& block, const Course& course,
                  const Entry& entry) {
  return Driver(console, block, course, course.identity).drive(entry);
}

}  // namespace controller

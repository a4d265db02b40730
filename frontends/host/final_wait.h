// The wait a program leaves when it hands over to no one. A program that
// ends a lesson describes the wait for the next one in the block (pause_mode,
// with prompt_text shown at prompt_pos) and starts the next program, which
// performs it; when the next name is empty nobody would, and the learner
// would never see the last screen. A play performs that wait itself, as the
// course controller does between lessons, and only then ends.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "frontends/host/run.h"

namespace frontends {

// The kind of wait pause_mode asks for: 0 none, 1 Space, 3 Space or Q, any
// other kind any key.
int pause_kind(double pause_mode);
// Whether `key` (one character, or NUL and a scan code) ends a wait of `kind`.
bool ends_wait(int kind, std::string_view key);

// A run that goes on, once the programs' run has ended by handing over to
// the empty name, until a key that ends the wait the last program left is
// typed; the front end keeps showing the last screen until then.
class RunWithFinalWait final : public Run {
 public:
  // `handed_over` tells, once `programs` has ended, whether it ended well (it
  // stopped at a hand-over or ended, not a fault or a crash); the session
  // file then says whether it handed over and which wait it left.
  RunWithFinalWait(Run& programs, std::filesystem::path session, std::function<bool()> ended_well);

  ~RunWithFinalWait() override;
  RunWithFinalWait(const RunWithFinalWait&) = delete;
  RunWithFinalWait& operator=(const RunWithFinalWait&) = delete;

  platform::LiveArea& area() override { return programs_.area(); }
  bool running() override;
  // The programs' end descriptor while they run; during the wait one that
  // never becomes readable (the wait ends with a key, which wakes the front
  // end by itself).
  int end_fd() override;
  // True while the run waits for the last key.
  bool waiting() const { return kind_ > 0; }

 private:
  Run& programs_;
  std::filesystem::path session_;
  std::function<bool()> ended_well_;
  bool looked_ = false;
  int kind_ = 0;
  int quiet_ = -1;
};

}  // namespace frontends

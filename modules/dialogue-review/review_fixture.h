// What the end-to-end tests of the dialogue review share: a session on a
// small lesson text, and reading cells of the screen out of `show --json`.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/course.h"

namespace review_test {

using testsupport::Scratch;
using testsupport::Session;
using testsupport::SessionRun;

// A session that starts the program with no pending wait and stops where it
// hands over to "done".
inline Session review_session(const Scratch& scratch, const std::vector<std::string>& records,
                              const std::vector<std::string>& extra) {
  std::vector<std::string> set{"first_record=1",    "last_record=" + std::to_string(records.size()),
                               "next_program=done", "pause_mode=0",
                               "exit_pause_mode=2", "prompt_list[2]=Press SPACE",
                               "prompt_index=2"};
  set.insert(set.end(), extra.begin(), extra.end());
  return Session(scratch, testsupport::Lesson{records}, set);
}

inline SessionRun run_review(const Session& session, const std::string& keys) {
  return session.run("dialogue-review", keys, {"--stop-at", "done"});
}

// n screen characters of a row from column col on (UTF-8, as show gives
// them), without the blanks at their end.
inline std::string cells_at(const nlohmann::json& shown, int row, int col, int n) {
  return testsupport::trimmed(testsupport::utf8_cells(shown, row, col, n));
}

// The attribute byte of a text cell.
using testsupport::attribute;

inline std::vector<nlohmann::json> events(const SessionRun& run, std::string_view kind) {
  return testsupport::events(run.trace, kind);
}

}  // namespace review_test

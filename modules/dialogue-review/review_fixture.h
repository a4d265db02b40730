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
  const std::string text = testsupport::screen_row(shown, row);
  std::string out;
  int column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    if (column >= col && column < col + n) out += text[i];
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The attribute byte of a text cell.
inline int attr_at(const nlohmann::json& shown, int row, int col) {
  const std::string attrs = shown["screen"]["attrs"][row - 1];
  return std::stoi(attrs.substr(static_cast<std::size_t>(2 * (col - 1)), 2), nullptr, 16);
}

inline std::vector<nlohmann::json> events(const SessionRun& run, std::string_view kind) {
  return testsupport::events(run.trace, kind);
}

}  // namespace review_test

/*
 * Formats problems as text and builds the exception that carries them.
 */
#include "course/source_problem.h"

#include <utility>

namespace authoring {

namespace {

std::string joined(const std::vector<SourceProblem>& problems) {
  std::string out;
  for (const SourceProblem& problem : problems) {
    if (!out.empty()) out += '\n';
    out += problem.text();
  }
  return out;
}

}  // namespace

std::string SourceProblem::text() const {
  std::string out = file;
  if (line > 0) out += ":" + std::to_string(line);
  // A column without a line is dropped.
  if (line > 0 && column > 0) out += ":" + std::to_string(column);
  return out + ": " + reason;
}

// The base is initialised before the member, so the message is built before the vector is moved
// from.
SourceError::SourceError(std::vector<SourceProblem> problems)
    : std::runtime_error(joined(problems)), problems_(std::move(problems)) {}

}  // namespace authoring

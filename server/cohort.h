// The trainer's view of a cohort: the learners a trainer sees with their
// place in each course, in the names the course script gives (the course's
// title, each step's title, each result's label and what its value means),
// as JSON for the trainer's page and as CSV for a spreadsheet.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "server/accounts.h"
#include "server/app.h"
#include "server/state.h"

namespace server {

// One learner in one course; a learner who has opened no course has one
// row without progress.
struct CohortRow {
  Learner learner;
  Membership membership;
  std::optional<Progress> progress;
  const Course* course = nullptr;  // null: a course no longer offered, or no progress
};

struct CohortFilter {
  std::optional<Learner> trainer;  // only the learners this trainer sees; none: every learner
  std::string group;               // only the learners of this group ("": any)
  std::string course;              // only this course ("": any)
};

// The learners (never the trainers) the filter lets through, by name.
std::vector<CohortRow> cohort(Accounts& accounts, Database& db, const std::vector<Course>& courses,
                              const CohortFilter& filter);

// A result as a trainer reads it: "Quiz: passed (at most one wrong)".
struct NamedResult {
  std::string cell;
  std::string label;
  std::string value;  // the meaning, or the number or text itself
  std::string text() const { return label + ": " + value; }
};
std::vector<NamedResult> named_results(const Course* course, const std::string& results_json);

// What a trainer reads for the step a learner reached.
std::string step_title(const Course* course, const Progress& progress);

nlohmann::json cohort_json(const std::vector<CohortRow>& rows);
// The cohort as CSV (RFC 4180, a header row first).
std::string cohort_csv(const std::vector<CohortRow>& rows);

}  // namespace server

// course learner link|import|report: enrolling learners with one-time
// sign-in links, and the cohort as CSV for scripts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/accounts.h"
#include "server/database.h"

namespace server {

struct LearnerOptions {
  std::string action;
  std::string state;
  std::string database;  // postgresql://... shared by servers; "" for STATE/course.db
  std::vector<std::string> names;
  std::vector<std::string> groups;
  bool trainer = false;
  bool all_groups = false;
  bool csv = false;
  std::string url = "http://127.0.0.1:8080";
  std::string links;    // "": the links on standard output
  std::string courses;  // "": results by their cells' names
  std::string course;
  std::int64_t expires_hours = 72;
  bool delete_files = false;  // remove: delete the files rather than put them away
};

// One account to make from a row of an import file.
struct Enrolment {
  std::string name;
  Membership membership;
  bool trainer = false;
};

// The accounts a CSV file of name, group, trainer flag asks for; throws
// CsvError naming the line of every bad row.
std::vector<Enrolment> read_enrolments(std::string_view csv);

int enrol_command(const LearnerOptions& options, Database& db, Accounts& accounts);

}  // namespace server

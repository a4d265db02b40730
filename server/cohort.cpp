/*
 * Gathers learners' progress into rows, one for each learner and course, and writes them as JSON
 * or as CSV. cohort() reads accounts and progress and applies the filter; cohort_json() and
 * cohort_csv() work on its rows alone. Both take result names and step titles from the same
 * helpers, so the two forms agree. A row without a course description falls back to the names
 * stored with the progress.
 */
#include "server/cohort.h"

#include <algorithm>
#include <ctime>

#include "server/csv.h"

namespace server {

namespace {

// Text is given bare, without JSON quotes, and other values that are not numbers as their JSON.
// Meanings are searched first, so a cell that gives 0 a meaning of its own shows that and not "not
// yet".
std::string value_text(const ResultCell* cell, const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (!value.is_number()) return value.dump();
  const auto number = value.get<long long>();
  if (cell) {
    for (const auto& [known, meaning] : cell->meanings)
      if (known == number) return meaning;
    // 0 is a status entry no program has set yet.
    if (number == 0 && !cell->meanings.empty()) return "not yet";
  }
  return std::to_string(number);
}

// "2026-12-31 09:30" (UTC), or "" for no time.
std::string when(std::int64_t seconds) {
  if (seconds <= 0) return "";
  const std::time_t time = seconds;
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
  return text;
}

// Counts only the steps before the current one: at step 3 of 8 it is 2 * 100 / 8 = 25. The last
// step gives 87, so 100 is left to finished courses. Without a step count there is no percentage.
std::string percent(const Progress& p) {
  if (p.finished) return "100";
  if (p.steps <= 0) return "";
  return std::to_string(std::max(0, p.step_number - 1) * 100 / p.steps);
}

}  // namespace

// Without a trainer in the filter every learner is considered; trainers themselves are never
// listed.
std::vector<CohortRow> cohort(Accounts& accounts, Database& db, const std::vector<Course>& courses,
                              const CohortFilter& filter) {
  std::optional<Membership> trainer;
  if (filter.trainer) trainer = accounts.membership(filter.trainer->id);
  std::vector<CohortRow> rows;
  for (const Learner& learner : accounts.list()) {
    if (learner.trainer) continue;
    Membership membership = accounts.membership(learner.id);
    if (trainer && !trainer_sees(*trainer, membership)) continue;
    // The binary search relies on the membership's groups being sorted.
    if (!filter.group.empty() &&
        !std::binary_search(membership.groups.begin(), membership.groups.end(), filter.group))
      continue;
    const std::vector<Progress> progress = progress_of_learner(db, learner.id);
    bool any = false;
    for (const Progress& p : progress) {
      if (!filter.course.empty() && p.course != filter.course) continue;
      rows.push_back(CohortRow{learner, membership, p, course_named(courses, p.course)});
      any = true;
    }
    // A learner without a matching row still gets an empty one, so that those who have not begun
    // are seen. Under a course filter this holds only for learners with no progress at all; one
    // who has taken just other courses is left out.
    if (!any && (filter.course.empty() || progress.empty()))
      rows.push_back(CohortRow{learner, std::move(membership), std::nullopt, nullptr});
  }
  return rows;
}

std::vector<NamedResult> named_results(const Course* course, const std::string& results_json) {
  // Parsed without exceptions: text that is not valid JSON, or not an object, gives an empty list.
  const nlohmann::json results = nlohmann::json::parse(results_json, nullptr, false);
  std::vector<NamedResult> named;
  if (!results.is_object()) return named;
  std::vector<std::string> done;
  if (course) {
    // In the order the script names them, each cell once.
    for (const auto& step : course->step_results)
      for (const ResultCell& cell : step) {
        // A cell may be named by several steps; it keeps the place of the first.
        if (!results.contains(cell.name) ||
            std::find(done.begin(), done.end(), cell.name) != done.end())
          continue;
        done.push_back(cell.name);
        named.push_back({cell.name, cell.label.empty() ? cell.name : cell.label,
                         value_text(&cell, results[cell.name])});
      }
  }
  // Cells the script does not name, or all of them when there is no course, follow under their own
  // names in key order.
  for (const auto& [name, value] : results.items())
    if (std::find(done.begin(), done.end(), name) == done.end())
      named.push_back({name, name, value_text(nullptr, value)});
  return named;
}

std::string step_title(const Course* course, const Progress& p) {
  if (p.finished) return "Finished";
  // Step numbers count from 1, so step 1 has the title at index 0. A number beyond the known
  // titles falls back to the stored step.
  if (p.step_number <= 0) return p.step.empty() ? "Not begun" : p.step;
  if (course && static_cast<std::size_t>(p.step_number) <= course->step_titles.size())
    return course->step_titles[static_cast<std::size_t>(p.step_number - 1)];
  return p.step;
}

nlohmann::json cohort_json(const std::vector<CohortRow>& rows) {
  nlohmann::json list = nlohmann::json::array();
  for (const CohortRow& row : rows) {
    // Only the last entry is compared, so a learner's rows must stand next to each other, as
    // cohort() leaves them. A learner without progress keeps an empty course list.
    if (list.empty() || list.back()["name"] != row.learner.name)
      list.push_back({{"name", row.learner.name},
                      {"groups", row.membership.groups},
                      {"courses", nlohmann::json::array()}});
    if (!row.progress) continue;
    const Progress& p = *row.progress;
    nlohmann::json named = nlohmann::json::array();
    for (const NamedResult& r : named_results(row.course, p.results))
      named.push_back({{"cell", r.cell}, {"label", r.label}, {"value", r.value}});
    list.back()["courses"].push_back({{"course", p.course},
                                      {"course_title", row.course ? row.course->title : p.course},
                                      {"step", p.step},
                                      {"step_title", step_title(row.course, p)},
                                      {"step_number", p.step_number},
                                      {"steps", p.steps},
                                      {"started", p.started},
                                      {"updated", p.updated},
                                      {"seconds", p.seconds},
                                      {"finished", p.finished},
                                      {"problem", p.problem},
                                      {"report", !p.report.empty()},
                                      {"results", nlohmann::json::parse(p.results, nullptr, false)},
                                      {"named_results", std::move(named)}});
  }
  return list;
}

std::string cohort_csv(const std::vector<CohortRow>& rows) {
  std::string out =
      csv_line({"learner", "groups", "course", "step", "step number", "steps", "progress %",
                "started", "last seen", "minutes spent", "finished", "report", "results"});
  for (const CohortRow& row : rows) {
    std::string groups;
    for (const std::string& group : row.membership.groups)
      groups += (groups.empty() ? "" : "; ") + group;
    if (!row.progress) {
      // Has to fill the same 13 columns as the header, in the same order.
      out += csv_line(
          {row.learner.name, groups, "", "Not begun", "", "", "", "", "", "", "no", "no", ""});
      continue;
    }
    const Progress& p = *row.progress;
    std::string results;
    for (const NamedResult& r : named_results(row.course, p.results))
      results += (results.empty() ? "" : "; ") + r.text();
    // Minutes are rounded down: 119 seconds count as 1.
    out +=
        csv_line({row.learner.name, groups, row.course ? row.course->title : p.course,
                  step_title(row.course, p), std::to_string(p.step_number), std::to_string(p.steps),
                  percent(p), when(p.started), when(p.updated), std::to_string(p.seconds / 60),
                  p.finished ? "yes" : "no", p.report.empty() ? "no" : "yes", results});
  }
  return out;
}

}  // namespace server

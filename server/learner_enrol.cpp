/*
 * Carries out three actions on learner accounts: a cohort report printed as CSV, a fresh sign-in
 * link for one learner, and an import that makes accounts in bulk. An import turns the whole CSV
 * text into Enrolment rows first, and one bad row stops it before an account is made. It then
 * makes the missing accounts inside one transaction while gathering a link line for each, and
 * writes those lines after the transaction returns. Notices and the tally go to standard error, so
 * they stay out of the CSV on standard output.
 */
#include "server/learner_enrol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "server/cohort.h"
#include "server/commands.h"
#include "server/csv.h"
#include "server/state.h"

namespace server {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for a negative char, which a
// UTF-8 byte can be.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// "a; b" -> {"a", "b"}, sorted, without repeats.
std::vector<std::string> group_list(std::string_view text) {
  std::set<std::string> groups;
  while (!text.empty()) {
    const auto end = text.find(';');
    // Without a ';' left, end is npos and substr takes the whole rest, so the last group needs no
    // case of its own. "b; a;;b" gives {"a", "b"}: the empty item is dropped.
    const std::string group = trimmed(text.substr(0, end));
    if (!group.empty()) groups.insert(group);
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // not end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {groups.begin(), groups.end()};
}

std::string link_of(const std::string& url, const std::string& token) {
  std::string base = url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/welcome?link=" + token;
}

// The links go to a file only its owner reads: until used, a link signs in.
void write_private(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw CommandFailure(1, "cannot write " + path);
  // The mode given to open counts only for a file it creates; one that exists keeps its own, so it
  // is narrowed here before any link is written.
  fchmod(fd, 0600);
  std::size_t done = 0;
  // write may take only part of the text, so the loop goes on from the first byte not yet written.
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote <= 0) {
      close(fd);
      throw CommandFailure(1, "cannot write " + path);
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (fsync(fd) != 0 || close(fd) != 0) throw CommandFailure(1, "cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CommandFailure(1, "cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::vector<Enrolment> read_enrolments(std::string_view csv) {
  std::vector<Enrolment> found;
  std::string problems;
  std::set<std::string> names;
  const std::vector<CsvRecord> records = read_csv(csv);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const CsvRecord& record = records[i];
    // Counts CSV records from 1, the header included, so the first learner below a header is row
    // 2.
    const std::string row = "row " + std::to_string(i + 1) + ": ";
    if (i == 0 && !record.empty() && lower(trimmed(record[0])) == "name") continue;  // a header
    if (record.empty() || record.size() > 3) {
      problems += row + "give name, group, trainer\n";
      continue;
    }
    Enrolment enrolment;
    enrolment.name = trimmed(record[0]);
    // Problems are gathered, not thrown at once, so one run reports every bad row. Only a valid
    // name enters the set; a repeat is an exact match, case included.
    if (const std::string problem = name_problem(enrolment.name); !problem.empty())
      problems += row + problem + "\n";
    else if (!names.insert(enrolment.name).second)
      problems += row + "a second row for " + enrolment.name + "\n";
    if (record.size() > 1) enrolment.membership.groups = group_list(record[1]);
    for (const std::string& group : enrolment.membership.groups)
      if (const std::string problem = group_problem(group); !problem.empty())
        problems += row + problem + "\n";
    if (record.size() > 2) {
      const std::string flag = lower(trimmed(record[2]));
      // An empty or absent flag means no; any other unknown word is a problem.
      enrolment.trainer = flag == "yes" || flag == "trainer" || flag == "1" || flag == "true";
      if (!enrolment.trainer && !flag.empty() && flag != "no" && flag != "0" && flag != "false")
        problems += row + "the trainer flag is yes or no, not \"" + record[2] + "\"\n";
    }
    // Rows with problems are pushed too, but the throw below keeps them from reaching the caller.
    found.push_back(std::move(enrolment));
  }
  if (!problems.empty()) {
    problems.pop_back();
    throw CsvError(problems);
  }
  return found;
}

int enrol_command(const LearnerOptions& o, Database& db, Accounts& accounts) {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  const std::int64_t lifetime = o.expires_hours * 3600;
  if (o.action == "report") {
    std::vector<Course> courses;
    if (!o.courses.empty()) courses = find_courses(o.courses);
    CohortFilter filter;
    if (!o.groups.empty()) filter.group = o.groups[0];
    filter.course = o.course;
    std::cout << cohort_csv(cohort(accounts, db, courses, filter));
    return 0;
  }
  if (o.action == "link") {
    std::optional<Learner> learner;
    for (const Learner& candidate : accounts.list())
      if (candidate.name == o.names[0]) learner = candidate;
    if (!learner) throw CommandFailure(1, "there is no learner " + o.names[0]);
    const std::string line =
        csv_line({learner->name, link_of(o.url, accounts.new_link(learner->id, now, lifetime))});
    if (o.links.empty())
      std::cout << line;
    else
      write_private(o.links, line);
    return 0;
  }
  // import
  std::vector<Enrolment> enrolments;
  try {
    enrolments = read_enrolments(read_file(o.names[0]));
  } catch (const CsvError& problem) {
    throw CommandFailure(1, o.names[0] + ": " + problem.what() + "\nno account was made");
  }
  // This set need not grow during the import, since read_enrolments has refused repeated names.
  std::set<std::string> taken;
  for (const Learner& learner : accounts.list()) taken.insert(learner.name);
  std::string links = csv_line({"name", "link"});
  std::size_t made = 0;
  const std::int64_t ids_used = StateFolder(o.state).highest_id_used();
  db.transaction([&] {
    for (const Enrolment& enrolment : enrolments) {
      // An existing account is left as it is: the row's groups and trainer flag are not applied to
      // it.
      if (taken.contains(enrolment.name)) {
        std::cerr << "course learner: " << enrolment.name
                  << " has an account already: no link (course learner link gives one)\n";
        continue;
      }
      const Learner learner = accounts.add_invited(enrolment.name, enrolment.trainer, ids_used);
      accounts.set_membership(learner.id, enrolment.membership);
      links +=
          csv_line({learner.name, link_of(o.url, accounts.new_link(learner.id, now, lifetime))});
      ++made;
    }
  });
  if (o.links.empty())
    std::cout << links;
  else
    write_private(o.links, links);
  std::cerr << "course learner: " << made << (made == 1 ? " account" : " accounts")
            << " made; each link works once, for " << o.expires_hours << " hours\n";
  return 0;
}

}  // namespace server

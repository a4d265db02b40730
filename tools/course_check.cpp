// course check COURSE_DIR
#include "tools/course_check.h"

#include <iostream>

#include "course/script.h"
#include "tools/commands.h"
#include "tools/course_dir.h"

namespace tools {

int course_check(Args given) {
  const std::vector<std::string> args = read_words(given);
  if (args.size() != 1) usage_error(args.empty() ? "give COURSE_DIR" : "give one COURSE_DIR");
  if (!is_course_dir(args[0])) missing_path(args[0]);
  // Loads with the same BuiltFiles::from_sources mode as checked_course, so both judge the
  // author's folder alike.
  const controller::CheckedScript checked =
      controller::load_script(args[0], controller::BuiltFiles::from_sources);
  for (const controller::Problem& problem : checked.problems) std::cout << problem.text() << '\n';
  // Problems end the check here, since the warning passes look only at a course the controller
  // accepts.
  if (!checked.problems.empty()) return exit_failure;
  // Warnings and stale notes share stdout with the problems but leave the status at exit_ok.
  for (const controller::Problem& warning : course_warnings(checked))
    std::cout << warning.file << ':' << warning.line << ": warning: " << warning.reason << '\n';
  // An entry can be in from_sources without being stale.
  for (const controller::FromSource& stale : checked.from_sources)
    if (stale.stale)
      std::cout << stale.built << ": stale: older than " << stale.source
                << "; course run and course play build it afresh in the cache, course build "
                   "writes it\n";
  return exit_ok;
}

}  // namespace tools

// course build COURSE_DIR --output DIR
#include <array>
#include <iostream>

#include "course/build.h"
#include "course/script.h"
#include "tools/commands.h"
#include "tools/course_dir.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

constexpr std::array options{cli::Option{"--output", "DIR", "the folder of the built course"}};

}  // namespace

// The table and the parser call below share one array, so the completion offers the options this
// command takes.
const cli::Options build_options = options;

int course_build(Args args) {
  std::optional<std::string> output;
  const std::vector<std::string> positional =
      read_options(args, options, [&](const std::string& arg, const OptionValue& value) {
        if (arg != "--output") return false;
        // A repeated --output overwrites the earlier one, so the last counts.
        output = value();
        if (output->empty()) usage_error("--output needs a DIR");
        return true;
      });
  if (positional.size() != 1) usage_error("give one COURSE_DIR");
  if (!output) usage_error("give --output DIR: the folder the built course goes into");
  const std::string& course_dir = positional[0];
  if (!is_course_dir(course_dir)) missing_path(course_dir);
  // The error_code form returns false for an output folder that does not exist yet, where the
  // other would throw. It compares the folders themselves, so "c" and "./c" count as the same.
  std::error_code error;
  if (fs::equivalent(course_dir, *output, error))
    usage_error("--output " + *output +
                " is the course folder itself: a build never writes into its sources; give "
                "another folder");

  const controller::CheckedScript checked =
      controller::load_script(course_dir, controller::BuiltFiles::from_sources);
  // Problems go to stdout and the closing message to stderr. Any problem ends the command before
  // the output is touched.
  for (const controller::Problem& problem : checked.problems) std::cout << problem.text() << '\n';
  if (!checked.problems.empty())
    throw CommandError(exit_failure, course_dir + " has problems; nothing is built");
  try {
    authoring::build_course(course_dir, checked, *output);
  } catch (const std::exception& problem) {
    throw CommandError(exit_failure, problem.what());
  }
  // The result is loaded again, this time without from_sources, to check what was written. If that
  // finds problems the exit status is 1, and this function leaves the written folder in place.
  const controller::CheckedScript built = controller::load_script(*output);
  for (const controller::Problem& problem : built.problems) std::cout << problem.text() << '\n';
  if (!built.problems.empty())
    throw CommandError(exit_failure, "the course built in " + *output + " does not check");
  std::cerr << "course build: " << course_dir << " built into " << *output << '\n';
  return exit_ok;
}

}  // namespace tools

/*
 * Finds course folders by walking an ordered list of data directories, and prints them for `course
 * list`. The list is rebuilt from the environment on each call, so nothing is cached between
 * lookups. Listing and single lookup share that list and the same test for a course.toml, so both
 * settle a duplicate name in favour of the earlier directory. Titles are parsed only for the
 * listing.
 */
#include "tools/installed_courses.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string_view>

#include "course/toml_text.h"
#include "tools/command.h"
#include "tools/commands.h"
#include "tools/help.h"
#include "tools/program_directory.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

std::string environment(const char* name) {
  // getenv gives null for an unset variable; mapping it to "" lets callers treat unset and empty
  // alike.
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool is_course(const fs::path& folder) {
  std::error_code error;
  // With the error_code overload a missing or unreadable folder counts as no course instead of
  // throwing.
  return fs::is_regular_file(folder / "course.toml", error);
}

std::string title_of(const fs::path& folder) {
  // A course.toml that does not parse costs only the title: the course stays listed, and
  // course_list prints its name instead.
  try {
    const toml::table table = controller::parse_toml_file((folder / "course.toml").string());
    return table["title"].value_or(std::string());
  } catch (const toml::parse_error&) {
    return "";
  }
}

// A name of an installed course: one folder name, no path.
bool is_course_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

std::vector<fs::path> course_search_path() {
  std::vector<fs::path> data_dirs;
  const std::string data_home = environment("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored as if unset, so HOME decides; without HOME there is no
  // per-user folder.
  if (!data_home.empty() && fs::path(data_home).is_absolute())
    data_dirs.emplace_back(data_home);
  else if (const std::string home = environment("HOME"); !home.empty())
    data_dirs.push_back(fs::path(home) / ".local/share");
  std::string dirs = environment("XDG_DATA_DIRS");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  // Splits at colons, skipping empty and relative parts: "/a::b:/c" gives /a and /c. `rest` views
  // `dirs`, which must stay unchanged during the loop.
  for (std::string_view rest = dirs; !rest.empty();) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && fs::path(dir).is_absolute()) data_dirs.emplace_back(dir);
    rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
  }
  // An install under another prefix: PREFIX/libexec/course -> PREFIX/share.
  data_dirs.push_back((own_program_directory() / "../../share").lexically_normal());
  std::vector<fs::path> search;
  for (const fs::path& dir : data_dirs) {
    fs::path courses = dir / "course/courses";
    // The install's own share/ may already be in the list; a repeat keeps its first,
    // higher-ranking place.
    if (std::find(search.begin(), search.end(), courses) == search.end())
      search.push_back(std::move(courses));
  }
  return search;
}

std::vector<InstalledCourse> installed_courses() {
  std::vector<InstalledCourse> found;
  std::set<std::string> names;
  for (const fs::path& dir : course_search_path()) {
    std::error_code error;
    std::vector<fs::path> folders;
    // A directory that cannot be opened yields no entries, so absent data folders are passed over.
    for (const auto& entry : fs::directory_iterator(dir, error))
      if (is_course(entry.path())) folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
      const std::string name = folder.filename().string();
      // insert reports true only for a name not seen before, so a shadowed course is dropped
      // without its title being read.
      if (names.insert(name).second) found.push_back({name, folder, title_of(folder)});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const InstalledCourse& a, const InstalledCourse& b) { return a.name < b.name; });
  return found;
}

std::optional<fs::path> installed_course(const std::string& name) {
  if (!is_course_name(name)) return std::nullopt;
  for (const fs::path& dir : course_search_path())
    if (is_course(dir / name)) return dir / name;
  return std::nullopt;
}

const std::string_view help_list = R"(usage: course list

Prints the installed courses, one a line: the name that course play NAME and
course run NAME take, a tab, and the course's title. They are the folders
course/courses/NAME under $XDG_DATA_HOME (default ~/.local/share), each
folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share) and the
share/ of this install, the first of a name winning.

exit status: 0, also when no course is installed; 2 a usage error.
)";

int course_list(Args given) {
  const std::vector<std::string> args = read_words(given);
  if (!args.empty()) usage_error("course list takes no arguments, found " + args[0]);
  for (const InstalledCourse& course : installed_courses())
    std::cout << course.name << '\t' << (course.title.empty() ? course.name : course.title) << '\n';
  return exit_ok;
}

}  // namespace tools

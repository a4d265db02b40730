// The courses installed on this machine, found by name: the folders
// course/courses/NAME (with a course.toml) under $XDG_DATA_HOME (default
// ~/.local/share), each folder of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share), and the share/ beside this `course` when it
// is installed elsewhere. The first folder that has a course of a name wins.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct InstalledCourse {
  std::string name;
  std::filesystem::path folder;
  std::string title;  // the script's title, or "" when it has none
};

// The folders searched, in order.
std::vector<std::filesystem::path> course_search_path();

// Every installed course, by name, once each.
std::vector<InstalledCourse> installed_courses();

// The folder of the installed course NAME; nothing for a name that is none
// (a path, or a name no folder has).
std::optional<std::filesystem::path> installed_course(const std::string& name);

}  // namespace tools

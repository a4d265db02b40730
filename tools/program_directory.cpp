/*
 * Settles which folder a run starts its programs from. The folder comes from the location of the
 * running executable or from an option's value, and settle_program_directory() then writes it over
 * whatever the session held.
 */
#include "tools/program_directory.h"

#include <iostream>
#include <system_error>

#include "tools/command.h"

#ifndef COURSE_PROGRAMS_FROM_BIN
#define COURSE_PROGRAMS_FROM_BIN "../libexec/course"
#endif

namespace tools {

std::filesystem::path own_program_directory() {
  std::error_code error;
  // The kernel's link to the running binary, so the answer does not depend on argv[0], PATH or the
  // current folder.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    throw CommandError(exit_failure, "cannot find the course programs: " + error.message());
  // An install keeps `course` in bin/ and its programs in libexec/course/; a
  // build keeps them all in one folder.
  const std::filesystem::path installed =
      (exe.parent_path() / COURSE_PROGRAMS_FROM_BIN).lexically_normal();
  // With the default setting, /usr/bin/course gives /usr/libexec/course. If that is not a folder
  // or cannot be checked, the executable's own folder is used.
  if (std::filesystem::is_directory(installed, error)) return installed;
  return exe.parent_path();
}

std::filesystem::path named_program_directory(std::string_view dir) {
  if (dir.empty()) usage_error("--programs needs a DIR");
  const std::filesystem::path path = absolute_path(dir);
  std::error_code error;
  if (!std::filesystem::is_directory(path, error))
    usage_error("--programs: " + path.string() + " is not a folder");
  return path;
}

bool settle_program_directory(platform::Session& session, const std::filesystem::path& dir,
                              std::string_view command) {
  const std::string wanted = dir.string();
  if (session.programs == wanted) return false;
  // A session that names no folder yet is filled in silently.
  if (!session.programs.empty())
    std::cerr << command << ": the session names programs in " << session.programs
              << "; starting them from " << wanted << '\n';
  session.programs = wanted;
  return true;
}

}  // namespace tools

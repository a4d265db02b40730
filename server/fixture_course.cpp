#include "server/fixture_course.h"

#include <fstream>

namespace server::testing {

namespace {

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The stand-in for `course` that the server plays the fixture course with:
// everything but `play COURSE_DIR --session FILE --display stream` goes to
// the real command. Only the stream's messages may reach standard output.
std::string stand_in_script(const std::filesystem::path& course) {
  return "#!/bin/sh\n"
         "set -e\n"
         "course=" +
         quoted(course.string()) +
         "\n"
         "[ \"$1\" = play ] || exec \"$course\" \"$@\"\n"
         "dir=$2 session=$4\n"
         "if [ ! -e \"$session\" ]; then\n"
         "  \"$course\" session new \"$session\" >&2\n"
         "  \"$course\" session set \"$session\" $(cat \"$dir/fields\") >&2\n"
         "fi\n"
         "exec \"$course\" play \"$session\" \"$(cat \"$dir/program\")\" --display stream\n";
}

}  // namespace

const std::vector<std::string>& field_course_fields() {
  static const std::vector<std::string> fields = {
      "screen=graphics", "next_program=",   "module_arg[1]=1",
      "module_arg[2]=3", "module_arg[3]=2", "module_arg[4]=5"};
  return fields;
}

void write_field_course(const std::filesystem::path& courses, const std::filesystem::path& stand_in,
                        const std::filesystem::path& course) {
  const auto folder = courses / "fixture";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "course.toml") << "title = \"The field course\"\n";
  std::ofstream fields(folder / "fields");
  for (const std::string& field : field_course_fields()) fields << field << '\n';
  fields.close();
  std::ofstream(folder / "program") << "text-entry";
  std::ofstream(stand_in) << stand_in_script(course);
  std::filesystem::permissions(stand_in, std::filesystem::perms::owner_all);
}

}  // namespace server::testing

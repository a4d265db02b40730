// course serve ... and course learner ...: the course server's executable,
// course-serve, among this course's programs, started in its place with the same
// arguments; it plays each learner's course with this `course`.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/commands.h"
#include "tools/program_directory.h"

namespace tools {

namespace {

[[noreturn]] int start_server(std::string_view command, Args args) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw CommandError(exit_failure, "cannot find this program: " + error.message());
  const std::filesystem::path server = own_program_directory() / "course-serve";
  std::vector<std::string> words{server.string(), std::string(command)};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  setenv("COURSE_COMMAND", self.c_str(), 1);
  execv(server.c_str(), argv.data());
  throw CommandError(exit_failure, "cannot start " + server.string() + ": " + std::strerror(errno) +
                                       " (this build has no course server)");
}

}  // namespace

int serve(Args args) {
  start_server("serve", args);
}

int learner(Args args) {
  start_server("learner", args);
}

}  // namespace tools

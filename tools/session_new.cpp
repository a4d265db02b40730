// course session new FILE [--lesson PATH]
#include <filesystem>
#include <optional>
#include <system_error>

#include "tools/commands.h"

namespace tools {

namespace {

// The folder that holds this `course` executable: every program of the
// course is built into it.
std::filesystem::path program_directory() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    throw CommandError(exit_failure, "cannot find the course programs: " + error.message());
  return exe.parent_path();
}

}  // namespace

int session_new(Args args) {
  std::string file;
  std::optional<std::string> lesson;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--lesson") {
      if (i + 1 == args.size() || args[i + 1].empty()) usage_error("--lesson needs a PATH");
      lesson = args[++i];
    } else if (args[i].starts_with("--")) {
      usage_error("unknown option " + args[i]);
    } else if (file.empty()) {
      file = args[i];
    } else {
      usage_error("one FILE only, found \"" + args[i] + "\" too");
    }
  }
  if (file.empty()) usage_error("missing FILE");

  platform::Session session = platform::new_session();
  const std::filesystem::path path = absolute_path(file);
  session.programs = program_directory().string();
  session.printer = "file:" + path.string() + ".prn";
  if (lesson) {
    const std::filesystem::path lesson_path = absolute_path(*lesson);
    std::error_code error;
    if (!std::filesystem::is_regular_file(lesson_path, error))
      throw CommandError(exit_failure, "no lesson text file " + lesson_path.string());
    session.lesson = lesson_path.string();
  }
  save(path, session);
  return exit_ok;
}

}  // namespace tools

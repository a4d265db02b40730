// course session new FILE [--lesson PATH] [--force]
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/file_read.h"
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
  bool force = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--lesson") {
      if (i + 1 == args.size() || args[i + 1].empty()) usage_error("--lesson needs a PATH");
      lesson = args[++i];
    } else if (args[i] == "--force") {
      force = true;
    } else if (args[i].starts_with("--")) {
      usage_error("unknown option " + args[i]);
    } else if (file.empty()) {
      file = args[i];
    } else {
      usage_error("one FILE only, found \"" + args[i] + "\" too");
    }
  }
  if (file.empty()) usage_error("missing FILE");

  const std::filesystem::path path = absolute_path(file);
  const platform::SessionLock lock = lock_session(path);
  // A learner's session is never replaced by accident; a folder, a device
  // or a FIFO is never replaced at all.
  struct stat info {};
  const std::filesystem::path target = platform::session_target(path);
  if (lstat(target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode))
      throw CommandError(exit_failure, target.string() + " is " +
                                           std::string(platform::file_type_name(info.st_mode)) +
                                           ", not a session file; it is left as it is");
    if (!force)
      throw CommandError(exit_failure,
                         path.string() + " exists; give --force to replace it with a new session");
  }
  platform::Session session = platform::new_session();
  session.programs = program_directory().string();
  session.printer = "file:" + path.string() + ".prn";
  if (lesson) {
    const std::filesystem::path lesson_path = absolute_path(*lesson);
    if (stat(lesson_path.c_str(), &info) != 0)
      throw CommandError(exit_failure, "no lesson text file " + lesson_path.string());
    if (!S_ISREG(info.st_mode))
      throw CommandError(exit_failure, "the lesson text file " + lesson_path.string() + " is " +
                                           std::string(platform::file_type_name(info.st_mode)) +
                                           ", not a file");
    session.lesson = lesson_path.string();
  }
  save(path, session);
  return exit_ok;
}

}  // namespace tools

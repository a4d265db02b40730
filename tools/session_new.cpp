// course session new FILE [--lesson PATH] [--force]
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/file_read.h"
#include "tools/commands.h"
#include "tools/program_directory.h"

namespace tools {

namespace {

// session_new parses its arguments with this same table, so an option added here also needs a
// branch in the function given to read_options.
constexpr std::array options{
    cli::Option{"--lesson", "PATH", "the lesson text file"},
    cli::Option{"--force", "", "replace a session that is there"},
};

}  // namespace

const cli::Options session_new_options = options;

int session_new(Args args) {
  std::optional<std::string> lesson;
  bool force = false;
  // Words that are not options come back as the files. The function returns false for an option it
  // does not handle, and asks for a value only where the option has one.
  const std::vector<std::string> files =
      read_options(args, options, [&](const std::string& option, const OptionValue& value) {
        if (option == "--force") {
          force = true;
        } else if (option == "--lesson") {
          lesson = value();
          if (lesson->empty()) usage_error("--lesson needs a PATH");
        } else {
          return false;
        }
        return true;
      });
  if (files.empty()) usage_error("missing FILE");
  if (files.size() > 1) usage_error("one FILE only, found \"" + files[1] + "\" too");
  const std::string& file = files[0];

  const std::filesystem::path path = absolute_path(file);
  // The lesson is looked at before the session is taken, so that a refused
  // command leaves nothing beside the session.
  struct stat info {};
  std::filesystem::path lesson_path;
  if (lesson) {
    lesson_path = absolute_path(*lesson);
    // stat follows a symbolic link, so a link to a regular lesson file is accepted. The session's
    // own target is looked at with lstat below, which judges the link itself.
    if (stat(lesson_path.c_str(), &info) != 0)
      throw CommandError(exit_failure, "no lesson text file " + lesson_path.string());
    if (!S_ISREG(info.st_mode))
      throw CommandError(exit_failure, "the lesson text file " + lesson_path.string() + " is " +
                                           std::string(platform::file_type_name(info.st_mode)) +
                                           ", not a file");
  }
  // The lock is a named object, held until the function returns. It has to cover both the check
  // for an existing file and the save, or another command could make the session in between.
  const platform::SessionLock lock = lock_session(path);
  // A learner's session is never replaced by accident; a folder, a device
  // or a FIFO is never replaced at all.
  const std::filesystem::path target = platform::session_target(path);
  if (lstat(target.c_str(), &info) == 0) {
    // This check comes before the one for --force, so the option cannot get past it. When lstat
    // finds nothing, both are skipped.
    if (!S_ISREG(info.st_mode))
      throw CommandError(exit_failure, target.string() + " is " +
                                           std::string(platform::file_type_name(info.st_mode)) +
                                           ", not a session file; it is left as it is");
    if (!force)
      throw CommandError(exit_failure,
                         path.string() + " exists; give --force to replace it with a new session");
  }
  platform::Session session = platform::new_session();
  session.programs = own_program_directory().string();
  // Printer output goes beside the session: for /tmp/a the setting is "file:/tmp/a.prn".
  session.printer = "file:" + path.string() + ".prn";
  // Without --lesson the session keeps the value that new_session gave it.
  if (lesson) session.lesson = lesson_path.string();
  save(path, session);
  return exit_ok;
}

}  // namespace tools

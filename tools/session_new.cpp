// course session new FILE [--lesson PATH]
#include <filesystem>
#include <optional>
#include <system_error>

#include "tools/commands.h"
#include "tools/program_directory.h"

namespace tools {

int session_new(Args args) {
  std::optional<std::string> lesson;
  const std::vector<std::string> files =
      read_options(args, [&](const std::string& option, const OptionValue& value) {
        if (option != "--lesson") return false;
        lesson = value();
        if (lesson->empty()) usage_error("--lesson needs a PATH");
        return true;
      });
  if (files.empty()) usage_error("missing FILE");
  if (files.size() > 1) usage_error("one FILE only, found \"" + files[1] + "\" too");
  const std::string& file = files[0];

  platform::Session session = platform::new_session();
  const std::filesystem::path path = absolute_path(file);
  session.programs = own_program_directory().string();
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

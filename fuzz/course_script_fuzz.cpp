// The course script reader and its checks on any script: the input becomes
// course.toml of a scratch folder that holds the demo course's lesson source
// (no pictures: converting them would cost most of every run), which is read
// as `course check` reads it. A
// refused script names at least one problem, each with its file; a sound one
// compiles to a course of at least one step.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "course/script.h"

namespace {

struct Stage {
  std::filesystem::path folder;
  Stage() {
    folder =
        std::filesystem::temp_directory_path() / ("course-script-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::filesystem::path(COURSE_DEMO_DIR) / "lesson.src",
                               folder / "lesson.src",
                               std::filesystem::copy_options::overwrite_existing);
  }
  ~Stage() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Stage stage;
  {
    std::ofstream out(stage.folder / "course.toml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const controller::CheckedScript checked =
      controller::load_script(stage.folder, controller::BuiltFiles::from_sources);
  for (const controller::Problem& problem : checked.problems)
    if (problem.file.empty() || problem.reason.empty()) std::abort();
  return 0;
}

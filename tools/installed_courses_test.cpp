// Installed courses by name: `course list` and `course run NAME`, with the
// courses found through XDG_DATA_HOME and XDG_DATA_DIRS.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "testsupport/course.h"

namespace {

namespace fs = std::filesystem;
using testsupport::course;
using testsupport::Scratch;

// The environment of the test's `course` runs, put back when it goes.
class DataDirs {
 public:
  DataDirs(const fs::path& home, const std::string& dirs, const fs::path& state) {
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
  }
  ~DataDirs() {
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    unsetenv("XDG_STATE_HOME");
  }
  DataDirs(const DataDirs&) = delete;
  DataDirs& operator=(const DataDirs&) = delete;
};

void write_course(const fs::path& folder, const std::string& title) {
  fs::create_directories(folder);
  std::ofstream(folder / "course.toml") << "title = \"" << title << "\"\n";
}

TEST(InstalledCourses, ListedByNameOnceTheFirstFolderWinning) {
  Scratch scratch;
  const fs::path home = scratch.path("home");
  const fs::path system = scratch.path("system");
  write_course(home / "course/courses/zeta", "Zeta in the home");
  write_course(system / "course/courses/zeta", "Zeta of the system");
  write_course(system / "course/courses/alpha", "Alpha");
  fs::create_directories(system / "course/courses/not-a-course");  // no course.toml
  const DataDirs dirs(home, "relative/ignored:" + system.string(), scratch.path("state"));
  const auto listed = course({"list"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "alpha\tAlpha\nzeta\tZeta in the home\n");
  EXPECT_EQ(course({"list", "extra"}).status, 2);
}

TEST(InstalledCourses, RunAndPlayTakeTheNameOfAnInstalledCourse) {
  Scratch scratch;
  const fs::path system = scratch.path("system");
  const fs::path demo = testsupport::bin_dir().parent_path() / "courses/demo";
  ASSERT_TRUE(fs::exists(demo / "course.toml")) << "the build makes the demo course";
  fs::create_directories(system / "course/courses");
  fs::copy(demo, system / "course/courses/demo", fs::copy_options::recursive);
  const DataDirs dirs(scratch.path("home"), system.string(), scratch.path("state"));
  // The course starts: its controller waits for the learner's first key.
  const auto run = course({"run", "demo"});
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_TRUE(fs::exists(scratch.path("state/course/demo")));
  // A name that no folder has is no course: the old message, no search.
  const auto unknown = course({"run", "no-such-course"});
  EXPECT_NE(unknown.status, 0);
  EXPECT_NE(unknown.status, 3);
  // A path is never looked up as a name.
  EXPECT_NE(course({"run", "./demo"}).status, 3);
}

}  // namespace

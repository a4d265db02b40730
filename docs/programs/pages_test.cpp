// The reference pages of the lesson programs (docs/programs/NAME.md): each
// page's small course (its lesson source, its script and its keys) checks
// without a warning and runs to its end with `course run`, leaving the cells
// the page says; the keys before its "# screenshot" line stop at a wait; and
// `course help program` prints the pages byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/course.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

const std::vector<std::string> programs = {
    "call-phase-overview", "classification-drill", "crossword-puzzle",   "dialogue-review",
    "face-selection",      "matching-exercise",    "objectives-diagram", "picture-response",
    "picture-set-page",    "picture-text-page",    "sales-call-report",  "scenario-setup",
    "text-entry",          "visit-counter"};

fs::path page_path(const std::string& name) {
  return fs::path(PROGRAM_PAGES_DIR) / (name + ".md");
}

// The fenced blocks of a page by their role, the second word of the fence's
// info string: "```text lesson.src" holds the lesson source.
std::map<std::string, std::string> blocks_of(const std::string& page) {
  std::map<std::string, std::string> blocks;
  std::istringstream lines(page);
  std::string line;
  bool inside = false;
  std::string role;
  while (std::getline(lines, line)) {
    if (line.starts_with("```")) {
      if (inside) {
        inside = false;
        continue;
      }
      inside = true;
      std::istringstream info(line.substr(3));
      std::string language;
      role.clear();
      info >> language >> role;
      if (!role.empty()) blocks[role];
      continue;
    }
    if (inside && !role.empty()) blocks[role] += line + "\n";
  }
  return blocks;
}

// The keys of a key script up to its "# screenshot" line.
std::string keys_before_screenshot(const std::string& keys) {
  const std::size_t mark = keys.find("# screenshot\n");
  return mark == std::string::npos ? std::string() : keys.substr(0, mark);
}

// A course folder made of a page's blocks: the lesson file built from its
// source, the demo course's pictures beside it.
fs::path make_course(const Scratch& scratch, std::map<std::string, std::string>& blocks) {
  const fs::path dir = scratch.path("course");
  fs::create_directories(dir / "pictures");
  scratch.write("course/lesson.src", blocks["lesson.src"]);
  scratch.write("course/course.toml", blocks["course.toml"]);
  const fs::path demo_pictures = bin_dir().parent_path() / "courses" / "demo" / "pictures";
  for (const fs::directory_entry& picture : fs::directory_iterator(demo_pictures))
    if (picture.path().extension() != ".png")
      fs::copy_file(picture.path(), dir / "pictures" / picture.path().filename());
  const CourseRun build =
      course({"lesson", "build", (dir / "lesson.src").string(), (dir / "lesson.txt").string()});
  EXPECT_EQ(build.status, 0) << build.err;
  return dir;
}

class ProgramPage : public testing::TestWithParam<std::string> {};

TEST_P(ProgramPage, HasItsPartsAndItsPicture) {
  const std::string name = GetParam();
  const std::string page = read_file(page_path(name));
  ASSERT_FALSE(page.empty()) << page_path(name);
  EXPECT_TRUE(page.starts_with("# `" + name + "`: ")) << page.substr(0, page.find('\n'));
  std::map<std::string, std::string> blocks = blocks_of(page);
  for (const char* role : {"lesson.src", "course.toml", "keys"})
    EXPECT_FALSE(blocks[role].empty()) << name << ": no " << role << " block";
  // Every picture the page shows is there.
  for (std::size_t at = page.find("](images/"); at != std::string::npos;
       at = page.find("](images/", at + 1)) {
    const std::string image = page.substr(at + 2, page.find(')', at) - at - 2);
    EXPECT_TRUE(fs::exists(fs::path(PROGRAM_PAGES_DIR) / image)) << name << ": " << image;
  }
  EXPECT_NE(read_file(fs::path(PROGRAM_PAGES_DIR) / "README.md").find("(" + name + ".md)"),
            std::string::npos)
      << "README.md has no link to " << name << ".md";
}

TEST_P(ProgramPage, ItsCourseChecksAndRunsToTheEnd) {
  const std::string name = GetParam();
  std::map<std::string, std::string> blocks = blocks_of(read_file(page_path(name)));
  Scratch scratch;
  const fs::path dir = make_course(scratch, blocks);
  if (HasFailure()) return;

  const CourseRun check = course({"check", dir.string()});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(check.out + check.err, "") << "the example warns";

  scratch.write("keys", blocks["keys"]);
  const fs::path session = scratch.path("learner.session");
  const CourseRun run =
      course({"run", dir.string(), "--session", session.string(), "--keys-file",
              scratch.path("keys").string(), "--trace", scratch.path("trace.jsonl").string(),
              "--printer", "file:" + scratch.path("report.prn").string()});
  EXPECT_EQ(run.status, 0) << "the course does not end with its keys\n" << run.err;
  const nlohmann::json shown = show(session);
  ASSERT_TRUE(shown.is_object());
  EXPECT_TRUE(shown["course"].is_null() || shown["course"]["step"].is_null())
      << shown["course"].dump();
  EXPECT_EQ(shown["keyboard"]["script_left"], "") << "keys left over";
  const std::vector<nlohmann::json> events_seen = trace(scratch.path("trace.jsonl"));
  for (const nlohmann::json& fault : events(events_seen, "fault")) ADD_FAILURE() << fault.dump();
  bool started = false;
  for (const nlohmann::json& event : events(events_seen, "start"))
    started = started || event["program"] == name;
  EXPECT_TRUE(started) << name << " never started";

  // The cells the page says the run leaves.
  std::istringstream cells(blocks["cells"]);
  std::string line;
  while (std::getline(cells, line)) {
    const std::size_t equals = line.find('=');
    ASSERT_NE(equals, std::string::npos) << line;
    const CourseRun get = course({"session", "get", session.string(), line.substr(0, equals)});
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(get.out, line.substr(equals + 1) + "\n") << line;
  }
}

TEST_P(ProgramPage, ItsScreenshotKeysStopAtAWaitOfTheProgram) {
  const std::string name = GetParam();
  std::map<std::string, std::string> blocks = blocks_of(read_file(page_path(name)));
  const std::string keys = keys_before_screenshot(blocks["keys"]);
  // The programs without a screen of their own (the report goes to the
  // printer) have no picture on their pages.
  const bool screenless =
      name == "sales-call-report" || name == "scenario-setup" || name == "visit-counter";
  EXPECT_EQ(keys.empty(), screenless) << name << ": a \"# screenshot\" line, or none";
  if (keys.empty()) return;
  Scratch scratch;
  const fs::path dir = make_course(scratch, blocks);
  if (HasFailure()) return;
  scratch.write("keys", keys);
  const fs::path session = scratch.path("learner.session");
  const CourseRun run =
      course({"run", dir.string(), "--session", session.string(), "--keys-file",
              scratch.path("keys").string(), "--trace", scratch.path("trace.jsonl").string(),
              "--printer", "file:" + scratch.path("report.prn").string()});
  EXPECT_EQ(run.status, 3) << "the keys before \"# screenshot\" do not stop at a wait\n" << run.err;
  const std::vector<nlohmann::json> starts = events(trace(scratch.path("trace.jsonl")), "start");
  ASSERT_FALSE(starts.empty());
  // The program runs, or it has just handed its screen back for the wait.
  bool seen = false;
  for (const nlohmann::json& event : starts) seen = seen || event["program"] == name;
  EXPECT_TRUE(seen) << name << " has not started at the screenshot";
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramPage, testing::ValuesIn(programs),
                         [](const testing::TestParamInfo<std::string>& param) {
                           std::string test_name = param.param;
                           std::erase(test_name, '-');
                           return test_name;
                         });

TEST(ProgramHelp, PrintsEachPageAsItIs) {
  for (const std::string& name : programs) {
    const CourseRun help = course({"help", "program", name});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out, read_file(page_path(name))) << name;
  }
}

TEST(ProgramHelp, ListsEveryProgramAndRefusesAnUnknownOne) {
  const CourseRun list = course({"help", "program"});
  EXPECT_EQ(list.status, 0) << list.err;
  for (const std::string& name : programs)
    EXPECT_NE(list.out.find("\n  " + name + " "), std::string::npos) << name << '\n' << list.out;
  EXPECT_EQ(list.out.find("README"), std::string::npos);

  const CourseRun unknown = course({"help", "program", "course-controller"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("no program is named \"course-controller\""), std::string::npos)
      << unknown.err;
  EXPECT_EQ(course({"help", "program", "--help"}).status, 0);
}

}  // namespace

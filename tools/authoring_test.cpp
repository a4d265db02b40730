// An author's own course from an empty folder: course new, an edit, course
// check, course run of the sources to the end, course storyboard; the
// sources taken as they stand (built into the cache, never into the folder),
// stale built files, course build, and a lesson source that does not build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "course/palette.h"
#include "course/picture_png.h"
#include "testsupport/course.h"

namespace {

namespace fs = std::filesystem;
using testsupport::course;
using testsupport::CourseRun;
using testsupport::Scratch;

// Every file of a folder with its size and time, to see that nothing in it
// changed.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    files.push_back(fs::relative(entry.path(), folder).string() + " " +
                    std::to_string(entry.is_regular_file() ? entry.file_size() : 0) + " " +
                    std::to_string(entry.last_write_time().time_since_epoch().count()));
  std::sort(files.begin(), files.end());
  return files;
}

void write_whole(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A starter course in a scratch folder, with the learner's sessions and the
// cache in the scratch folder too.
class AuthoringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", scratch_.path("state").c_str(), 1);
    setenv("XDG_CACHE_HOME", scratch_.path("cache").c_str(), 1);
    const CourseRun made = course({"new", dir_.string()});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  void TearDown() override {
    unsetenv("XDG_STATE_HOME");
    unsetenv("XDG_CACHE_HOME");
  }

  std::string read(const std::string& name) const { return testsupport::read_file(dir_ / name); }
  void write(const std::string& name, const std::string& bytes) const {
    scratch_.write("mine/" + name, bytes);
  }
  CourseRun run_to_the_end(const fs::path& folder, const fs::path& trace) const {
    return course({"run", folder.string(), "--keys-file", (dir_ / "course.keys").string(),
                   "--trace", trace.string(), "--printer", "file:" + scratch_.path("p").string()});
  }

  Scratch scratch_;
  fs::path dir_ = scratch_.path("mine");
};

TEST_F(AuthoringTest, ANewCourseIsEditedCheckedTakenAndStoryboarded) {
  // An edit: the welcome page and a record of the lesson text.
  write("course.toml", replaced(read("course.toml"), "Welcome to your first course.",
                                "Welcome to the call on Ortega Foods."));
  write("lesson.src", replaced(read("lesson.src"), "* It asks before it tells.",
                               "* It asks about the order first."));
  const std::vector<std::string> before = listing(dir_);

  const CourseRun check = course({"check", dir_.string()});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(check.out, "");

  const fs::path trace_file = scratch_.path("trace");
  const CourseRun run = run_to_the_end(dir_, trace_file);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<nlohmann::json> trace = testsupport::trace(trace_file);
  EXPECT_EQ(testsupport::print_count(trace, "Welcome to the call on Ortega Foods."), 1);
  // The exit prompt in words ends in the last of the 40 columns; the page
  // from the lesson text is folded into the 78 columns of its page.
  EXPECT_EQ(testsupport::print_texts_at(trace, 25, 21),
            (std::vector<std::string>{"Press SPACE to go on", std::string(20, ' ')}));
  EXPECT_EQ(testsupport::print_texts_at(trace, 2, 2).back(),
            "That is the whole course. Add a program from courses/README.md, a question for");
  // The picture-text-page drew the edited record, one character at a time.
  std::string drawn;
  for (const nlohmann::json& event : testsupport::events(trace, "print"))
    if (event["row"] == 7) drawn += event["text"].get<std::string>();
  EXPECT_NE(drawn.find("It asks about the order first."), std::string::npos) << drawn;

  // Nothing was written into the author's folder; the cache holds the build.
  EXPECT_EQ(listing(dir_), before);
  bool built = false;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch_.path("cache")))
    built = built || entry.path().filename() == "VEKO.SCR";
  EXPECT_TRUE(built);

  const fs::path pdf = scratch_.path("storyboard.pdf");
  const CourseRun board = course({"storyboard", dir_.string(), "--keys-file",
                                  (dir_ / "course.keys").string(), "--output", pdf.string()});
  ASSERT_EQ(board.status, 0) << board.err;
  EXPECT_NE(board.err.find("course storyboard: taking the course: 4 screens"), std::string::npos)
      << board.err;
  const std::string text = testsupport::pdf_text(pdf);
  // A page a wait: the title page, the welcome page (whose wait the program
  // after it performs), the program's last screen, the closing page.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 4) << text;
  for (const char* caption : {"1. the course's own page · course-controller · waits for Space or Q",
                              "2. course.toml:32 · picture-text-page 2 · waits for Space or Q",
                              "3. course.toml:32 · course-controller · waits for Space",
                              "4. course.toml:42 · course-controller · waits for Space"})
    EXPECT_NE(text.find(caption), std::string::npos) << caption << "\n" << text;
  EXPECT_EQ(listing(dir_), before);
}

TEST_F(AuthoringTest, AStoryboardToAFolderIsPngFilesAndAnIndex) {
  const fs::path out = scratch_.path("board");
  const CourseRun board = course({"storyboard", dir_.string(), "--keys-file",
                                  (dir_ / "course.keys").string(), "--output", out.string()});
  ASSERT_EQ(board.status, 0) << board.err;
  for (const char* name : {"screen-001.png", "screen-004.png", "index.html"})
    EXPECT_TRUE(fs::exists(out / name)) << name;
  EXPECT_FALSE(fs::exists(out / "screen-005.png"));
  const std::string index = testsupport::read_file(out / "index.html");
  EXPECT_NE(index.find("<img src=\"screen-003.png\""), std::string::npos) << index;
  EXPECT_NE(index.find("3. course.toml:32 · course-controller · waits for Space"),
            std::string::npos)
      << index;
}

TEST_F(AuthoringTest, ANewCourseGoesOnlyIntoANewOrEmptyFolder) {
  const std::vector<std::string> before = listing(dir_);
  const CourseRun again = course({"new", dir_.string()});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("is there and not an empty folder"), std::string::npos) << again.err;
  EXPECT_EQ(listing(dir_), before);
}

TEST_F(AuthoringTest, ABuiltFolderShipsAndAStaleBuiltFileIsRebuiltInTheCache) {
  const fs::path built = scratch_.path("built");
  const CourseRun build = course({"build", dir_.string(), "--output", built.string()});
  ASSERT_EQ(build.status, 0) << build.out << build.err;
  for (const char* name :
       {"course.toml", "lesson.src", "lesson.txt", "course.keys", "pictures/VEKO.SCR"})
    EXPECT_TRUE(fs::exists(built / name)) << name;
  EXPECT_FALSE(fs::exists(built / "pictures/VEKO.SCR.png"));
  EXPECT_FALSE(fs::exists(dir_ / "lesson.txt"));
  // The built folder is a course as it ships: it checks with its built files.
  EXPECT_EQ(course({"check", built.string()}).out, "");

  // A lesson source edited after its build: the check names the stale file
  // and a run takes the source.
  scratch_.write("built/lesson.src",
                 replaced(testsupport::read_file(built / "lesson.src"), "That is the whole course.",
                          "That was the whole course."));
  fs::last_write_time(built / "lesson.txt",
                      fs::last_write_time(built / "lesson.src") - std::chrono::seconds(10));
  const CourseRun check = course({"check", built.string()});
  EXPECT_EQ(check.status, 0);
  EXPECT_NE(check.out.find((built / "lesson.txt").string() + ": stale: older than " +
                           (built / "lesson.src").string()),
            std::string::npos)
      << check.out;
  const fs::path trace_file = scratch_.path("trace");
  ASSERT_EQ(run_to_the_end(built, trace_file).status, 0);
  EXPECT_EQ(testsupport::print_texts_at(testsupport::trace(trace_file), 2, 2).back().substr(0, 26),
            "That was the whole course.");

  // A build never writes into its own sources, nor anything for a course
  // with problems.
  const CourseRun into_itself = course({"build", dir_.string(), "--output", dir_.string()});
  EXPECT_EQ(into_itself.status, 2);
  write("course.toml", read("course.toml") + "\n[[step]]\nrun = \"no-such-program\"\n");
  const fs::path refused = scratch_.path("refused");
  const CourseRun broken = course({"build", dir_.string(), "--output", refused.string()});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.out.find("no-such-program"), std::string::npos) << broken.out;
  EXPECT_FALSE(fs::exists(refused));
}

// A lesson source that does not build is the one thing the check tells, with
// line and column, also where a lesson file built earlier stands beside it
// (whose records would not have the labels the script names).
TEST_F(AuthoringTest, ALessonSourceThatDoesNotBuildIsToldAlone) {
  const fs::path built = scratch_.path("built");
  ASSERT_EQ(course({"build", dir_.string(), "--output", built.string()}).status, 0);
  struct Case {
    const char* name;
    std::string from;
    std::string to;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a line over 40 characters", "[points]\n", "[points]\n" + std::string(41, 'x') + "\n",
       ":5:41: the line is longer than 40 characters (a record holds 40)"},
      {"a character without a code page 437 code", "by name.", "by name \xE2\x82\xAC.",
       ":7:34: the character \"\xE2\x82\xAC\" (U+20AC) has no code in code page 437"},
  };
  for (const fs::path& folder : {dir_, built}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(folder.string() + ": " + c.name);
      const std::string source = testsupport::read_file(folder / "lesson.src");
      write_whole(folder / "lesson.src", replaced(source, c.from, c.to));
      const CourseRun check = course({"check", folder.string()});
      EXPECT_EQ(check.status, 1);
      EXPECT_EQ(check.out, (folder / "lesson.src").string() + c.expected + "\n");
      write_whole(folder / "lesson.src", source);
    }
  }
}

// The waits that do not tell the learner which key goes on.
TEST_F(AuthoringTest, AWaitWithoutAPromptInWordsIsWarnedAbout) {
  const std::string script = read("course.toml");
  struct Case {
    const char* name;
    std::string from;
    std::string to;
    std::string expected;  // "" for no warning
  };
  const std::vector<Case> cases = {
      {"a prompt in words", "", "", ""},
      {"a symbol", "exit_prompt = \"Press SPACE to go on\"", "exit_prompt = \"»\"",
       "course.toml:32: warning: exit_prompt \"»\" is no word: a learner who must press "
       "Space to go on is not told so"},
      {"a lone letter", "exit_prompt = \"Press SPACE to go on\"", "exit_prompt = \"Q\"",
       "course.toml:32: warning: exit_prompt \"Q\" is no word"},
      {"no prompt", "exit_prompt = \"Press SPACE to go on\"", "",
       "course.toml:32: warning: exit_wait without exit_prompt: the learner waits at a screen "
       "that does not say so"},
      {"a page's prompt", "prompt = \"Press SPACE to finish\"", "prompt = \">>\"",
       "course.toml:42: warning: prompt \">>\" is no word"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("course.toml", c.from.empty() ? script : replaced(script, c.from, c.to));
    const CourseRun check = course({"check", dir_.string()});
    EXPECT_EQ(check.status, 0) << check.out;
    if (c.expected.empty())
      EXPECT_EQ(check.out, "");
    else
      EXPECT_NE(check.out.find((dir_ / c.expected).string()), std::string::npos) << check.out;
  }
}

// A PNG drawn in colours the screen does not show: each is named with its
// pixel count and the colour it becomes.
TEST_F(AuthoringTest, AColourOfAPngMappedAwayIsWarnedAbout) {
  authoring::Palette drawn = authoring::screen_palette(1, 0);
  drawn[2] = {255, 0, 0};
  drawn[3] = {250, 250, 250};
  authoring::ColourPicture picture;
  picture.width = 8;
  picture.height = 2;
  picture.pixels = {0, 2, 2, 2, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
  write("pictures/VEKO.SCR.png", authoring::png_from_picture(picture, drawn));
  const CourseRun check = course({"check", dir_.string()});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, (dir_ / "course.toml").string() +
                           ":33: warning: " + (dir_ / "pictures/VEKO.SCR.png").string() +
                           ": 2 colours are none of the screen's four (black, cyan, magenta, "
                           "light grey) and are mapped to the nearest: #FF0000 (3 pixels) to "
                           "colour 2, #FAFAFA (2 pixels) to colour 3\n");
}

// A placeholder shown before any step gives it a text.
TEST_F(AuthoringTest, APlaceholderBeforeAnyStepSetsItIsWarnedAbout) {
  const std::string script = read("course.toml");
  const std::string welcome = "\"Welcome to your first course.\",";
  const std::string prompt = "prompt = \"Press SPACE to begin, Q to stop\"";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    std::string expected;  // "" for no warning
  };
  const std::vector<Case> cases = {
      {"nothing sets &9",
       {{welcome, "\"Welcome, &9.\","}},
       "course.toml:20: warning: the page shows &9 before any step sets it"},
      {"a preset of the step sets it",
       {{welcome, "\"Welcome, &9.\","}, {prompt, "subst = { 9 = \"Ann\" }\n" + prompt}},
       ""},
      {"the pronoun scenario-setup always sets", {{welcome, "\"Welcome, &6 said.\","}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string edited = script;
    for (const auto& [from, to] : c.edits) edited = replaced(edited, from, to);
    write("course.toml", edited);
    const CourseRun check = course({"check", dir_.string()});
    EXPECT_EQ(check.status, 0) << check.out;
    if (c.expected.empty())
      EXPECT_EQ(check.out, "");
    else
      EXPECT_NE(check.out.find((dir_ / c.expected).string()), std::string::npos) << check.out;
  }
}

}  // namespace

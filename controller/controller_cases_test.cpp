// The controller's own decisions, one small course each, taken with the real
// programs: where a branch jumps, what the block holds when a program starts,
// which waits a page leaves to the program after it, where the exit prompt
// stands, and where the course ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/course.h"
#include "course/lesson_source.h"

namespace {

namespace fs = std::filesystem;
using testsupport::CourseRun;
using testsupport::Scratch;

const char* const lesson_source = R"([phase2]
 Some text of phase two.
[phase2_end]
>
)";

class ControllerCases : public ::testing::Test {
 protected:
  ControllerCases() {
    fs::create_directories(dir_);
    scratch_.write("course/lesson.src", lesson_source);
    scratch_.write("course/lesson.txt",
                   authoring::parse_lesson_source(lesson_source, "lesson.src").lesson_file());
  }

  // A course of these steps (no scenario questions): the title page, then
  // scenario-setup, then the steps.
  void course_of(const std::string& steps, const std::string& top = "") const {
    scratch_.write("course/course.toml",
                   "title = \"Cases\"\nlesson = \"lesson.txt\"\n"
                   "lesson_source = \"lesson.src\"\nprinter = \"file\"\n" +
                       top + "\n" + steps);
  }

  // A fresh learner takes the course with these keys.
  CourseRun take(const std::string& keys, std::vector<std::string> extra = {}) const {
    fs::remove(session_);
    std::vector<std::string> args = {"run",     dir_.string(),  "--session", session_.string(),
                                     "--trace", trace_.string()};
    if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
    args.insert(args.end(), extra.begin(), extra.end());
    return testsupport::course(args);
  }

  nlohmann::json shown() const { return testsupport::show(session_); }
  int printed(const std::string& text) const {
    return testsupport::print_count(testsupport::trace(trace_), text);
  }
  // A number of the controller's place in the reserved range: two bytes at `at`.
  int place_word(std::size_t at) const {
    const CourseRun run =
        testsupport::course({"session", "get", session_.string(), "raw:cell+0x000:0x3D"});
    const std::string hex = run.out;
    const auto byte = [&](std::size_t i) { return std::stoi(hex.substr(2 * i, 2), nullptr, 16); };
    return byte(at) | byte(at + 1) << 8;
  }

  Scratch scratch_;
  fs::path dir_ = scratch_.path("course");
  fs::path session_ = scratch_.path("learner.session");
  fs::path trace_ = scratch_.path("trace");
};

// A branch on a cell that a step preset: "YES" when it jumps, "NO" when it
// does not; the end step after "NO" ends the course there.
TEST_F(ControllerCases, ABranchJumpsWhenItsComparisonHolds) {
  struct Case {
    const char* preset;  // the step's presets
    const char* test;    // when and the comparison
    bool jumps;
  };
  const Case cases[] = {
      {"status_table = { 20 = 1.6 }", "when = \"status_table[20]\"\nequals = 2", true},
      {"status_table = { 20 = 1.6 }", "when = \"status_table[20]\"\nequals = 1", false},
      {"status_table = { 20 = 2 }", "when = \"status_table[20]\"\nbelow = 2", false},
      {"status_table = { 20 = 2 }", "when = \"status_table[20]\"\nbelow = 3", true},
      {"status_table = { 20 = 2 }", "when = \"status_table[20]\"\nat_least = 2", true},
      {"status_table = { 20 = 2 }", "when = \"status_table[20]\"\nat_least = 3", false},
      {"status_table = { 20 = 2 }", "when = \"status_table[20]\"\nnot_equals = 2", false},
      {"status_table = { 20 = 2 }", "when = \"status_table[20]\"\nnot_equals = 3", true},
      {"subst = { 8 = \"abc\" }", "when = \"subst[8]\"\nequals = \"abc\"", true},
      {"subst = { 8 = \"abc\" }", "when = \"subst[8]\"\nnot_equals = \"abc\"", false},
      {"subst = { 8 = \"abc\" }", "when = \"subst[8]\"\nnot_equals = \"abd\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " " + c.test);
    course_of(std::string("[[step]]\n") + c.preset + "\ngoto = \"yes\"\n" + c.test +
              "\n\n[[step]]\npage = [\"NO\"]\nwait = \"none\"\n\n[[step]]\nend = true\n\n"
              "[[step]]\nid = \"yes\"\npage = [\"YES\"]\nwait = \"none\"\n");
    const CourseRun run = take("<Space>");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(printed("YES"), c.jumps ? 1 : 0);
    EXPECT_EQ(printed("NO"), c.jumps ? 0 : 1);
  }
}

// The block as a program finds it: its pause_mode_add and the colour
// override; a page without a wait leaves none to it, so the program performs
// no wait of the page's and a cut comes back to the program itself.
TEST_F(ControllerCases, BeforeAProgramTheStepsCellsAreFilled) {
  course_of(R"([[step]]
page = ["A page without a wait."]
wait = "none"

[[step]]
run = "classification-drill"
first = "phase2"
last = "phase2_end"
exit_wait = "space"
pause_mode_add = 2
colour_override = true
)");
  const CourseRun run = take("<Space>", {"--stop-at", "classification-drill"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json cells = shown()["cells"];
  EXPECT_EQ(cells["pause_mode_add"], 2);
  EXPECT_EQ(cells["exit_pause_mode"], 1);
  EXPECT_EQ(cells["colour_override_a"], -1);
  EXPECT_EQ(cells["colour_override_b"], 0);
  EXPECT_EQ(cells["pause_mode"], 0);
  EXPECT_EQ(cells["prompt_text"], "");
  EXPECT_EQ(cells["prompt_pos"], "2579");
  // The title page, scenario-setup, the page, the program: step 3, which
  // a cut goes back to.
  EXPECT_EQ(place_word(0x0E), 3);
  EXPECT_EQ(place_word(0x10), 3);
}

// text-entry performs no wait at its start: the page before it waits itself,
// and the key that ends the page is not typed into the field.
TEST_F(ControllerCases, ThePageBeforeTextEntryWaitsItself) {
  course_of(R"([[step]]
page = ["Type your goal."]
wait = "space"

[[step]]
run = "text-entry"
fields = [[10, 5, 12]]
)");
  const CourseRun run = take("<Space><Space>abc<Enter>");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(shown()["cells"]["subst"][8], "abc");
}

// The exit prompt of a program that ends on an 80-column screen stands at
// columns 79 and 80 of row 25, both characters of it.
TEST_F(ControllerCases, TheExitPromptFillsTheLastTwoColumns) {
  course_of(R"([[step]]
run = "call-phase-overview"
variant = 2
first = "phase2"
last = "phase2_end"
exit_wait = "space"
exit_prompt = ">>"
)");
  const CourseRun run = take("<Space>");  // the title page; the keys run out at the exit wait
  ASSERT_EQ(run.status, 3) << run.err;
  const nlohmann::json screen = shown();
  EXPECT_EQ(screen["cells"]["prompt_pos"], "2579");
  EXPECT_EQ(testsupport::screen_row(screen, 25).substr(78, 2), ">>");
}

}  // namespace

// Taking a course end to end: `course run COURSE_DIR` with the real
// controller and lesson programs on a small course that asks the scenario,
// hands its waits to a program, performs the wait a program leaves, branches
// on a status entry, the learner's answer and the visit count, and keeps its
// place when the learner stops.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "course/lesson_source.h"
#include "course/script.h"
#include "testsupport/background.h"
#include "testsupport/course.h"

namespace {

namespace fs = std::filesystem;
using testsupport::CourseRun;
using testsupport::Scratch;

const char* const lesson_source = R"([closing]
Well done, &3.
>
)";

const char* const script = R"toml(title = "Fixture Course"
lesson = "lesson.txt"
lesson_source = "lesson.src"
printer = "file"

[[question]]
cell = "scenario_3"
ask = "Your contact"
default = "Ms. Ortega"

[[question]]
cell = "scenario_9"
ask = "Female (F) or male (M)"
default = "F"
length = 1
choices = ["F", "M"]

[[step]]
id = "again"
page = ["Call &3 about &6 order."]
wait = "space-or-quit"
prompt = "SPACE: on, Q: stop"

[[step]]
run = "visit-counter"
variant = 1
args = { 2 = 2, 3 = 20 }

[[step]]
goto = "second"
when = "status_table[20]"
equals = 2

[[step]]
page = ["Your goal:"]
screen = "graphics"
wait = "none"

[[step]]
run = "text-entry"
fields = [[10, 5, 12]]
exit_wait = "space-or-quit"
exit_prompt = ">>"

[[step]]
goto = "again"
when = "subst[8]"
equals = "again"

[[step]]
goto = "done"

[[step]]
id = "second"
page = ["Second pass: &8."]
wait = "space-or-quit"

[[step]]
goto = "done"
when = "visit_count"
at_least = 2

[[step]]
page = ["Not reached."]

[[step]]
id = "done"
page = "closing"
results = ["status_table[20]", "subst[8]"]
)toml";

// The whole course: the title page, the two questions (Enter keeps the
// default), the first pass (the page's wait performed by visit-counter, the
// text typed, the wait text-entry leaves), the answer "again" leading back,
// the second pass judged by the status entry, the visit count's branch and
// the closing page.
const std::vector<std::string> whole_course = {
    "<Space>",          // title page
    "<Enter>m<Enter>",  // questions: the contact's default, then "m" folded to M
    "<Space>",          // the "again" page, performed by visit-counter
    "again<Enter>",     // text-entry
    "<Space>",          // the wait text-entry left, performed by the controller
    "<Space>",          // the "again" page once more
    "<Space>",          // the "second" page, the controller's own wait
    "<Space>",          // the closing page
};

std::string joined(const std::vector<std::string>& keys, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to && i < keys.size(); ++i) text += keys[i];
  return text;
}

class CourseRunTest : public ::testing::Test {
 protected:
  CourseRunTest() {
    fs::create_directories(course_dir_);
    write("lesson.src", lesson_source);
    write("lesson.txt", authoring::parse_lesson_source(lesson_source, "lesson.src").lesson_file());
    write("course.toml", script);
  }

  void write(const std::string& name, const std::string& bytes) const {
    scratch_.write("fixture/" + name, bytes);
  }

  // course run COURSE_DIR --session FILE [--keys KEYS] EXTRA...
  CourseRun take(const fs::path& session, const std::string& keys,
                 std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"run", course_dir_.string(), "--session", session.string()};
    if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
    args.insert(args.end(), extra.begin(), extra.end());
    return testsupport::course(args);
  }

  std::string get(const fs::path& session, const std::string& name) const {
    const CourseRun run = testsupport::course({"session", "get", session.string(), name});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out.substr(0, run.out.find('\n'));
  }

  // The controller's place, as a reader of the session finds it in the
  // reserved range: the phase, the step, the number of steps and the id.
  struct Place {
    int phase = -1;
    int step = -1;
    int steps = -1;
    std::string id;
  };
  Place place(const fs::path& session) const {
    const std::string hex = get(session, "raw:cell+0x000:0x3D");
    const auto byte = [&](std::size_t at) { return std::stoi(hex.substr(2 * at, 2), nullptr, 16); };
    Place found;
    if (hex.size() != 2 * 0x3D || hex.substr(0, 8) != "43544c31") return found;  // "CTL1"
    found.phase = byte(0x0C);
    found.step = byte(0x0E) | byte(0x0F) << 8;
    found.steps = byte(0x12) | byte(0x13) << 8;
    for (int i = 0; i < byte(0x14); ++i) found.id += static_cast<char>(byte(0x15 + i));
    return found;
  }

  Scratch scratch_;
  fs::path course_dir_ = scratch_.path("fixture");
};

TEST_F(CourseRunTest, TheWholeCourseRunsItsStepsAndBranches) {
  const fs::path session = scratch_.path("learner.session");
  const fs::path trace = scratch_.path("trace");
  const CourseRun run =
      take(session, joined(whole_course, 0, whole_course.size()), {"--trace", trace.string()});
  ASSERT_EQ(run.status, 0) << run.err;

  std::vector<std::string> started;
  for (const auto& event : testsupport::events(testsupport::trace(trace), "start"))
    started.push_back(event["program"]);
  EXPECT_EQ(started,
            (std::vector<std::string>{"course-controller", "scenario-setup", "course-controller",
                                      "visit-counter", "course-controller", "text-entry",
                                      "course-controller", "visit-counter", "course-controller"}));

  const nlohmann::json shown = testsupport::show(session);
  const nlohmann::json& cells = shown["cells"];
  EXPECT_EQ(cells["scenario_3"], "Ms. Ortega");
  EXPECT_EQ(cells["scenario_9"], "M");
  EXPECT_EQ(cells["subst"][8], "again");    // the answer typed
  EXPECT_EQ(cells["visit_count"], 2);       // the answer led back once
  EXPECT_EQ(cells["status_table"][20], 2);  // ... and the second pass was judged
  EXPECT_EQ(cells["next_program"], "course-controller");
  EXPECT_EQ(cells["quit_flag"], 0);
  EXPECT_EQ(shown["program"]["last"], "course-controller");
  EXPECT_EQ(shown["program"]["state"], "handed over");  // to the empty name
  // The closing page: its lesson text with the contact filled in.
  EXPECT_NE(testsupport::screen_text(shown).find("Well done, Ms. Ortega."), std::string::npos)
      << testsupport::screen_text(shown);
  EXPECT_EQ(testsupport::print_count(testsupport::trace(trace), "Second pass: again."), 1);
  EXPECT_EQ(testsupport::print_count(testsupport::trace(trace), "Not reached."), 0);

  const Place finished = place(session);
  EXPECT_EQ(finished.phase, 3);
  EXPECT_EQ(finished.step, finished.steps);
  EXPECT_EQ(finished.steps, 3 + 11);  // the title page, the questions, scenario-setup, the script
  EXPECT_EQ(finished.id, "");
}

TEST_F(CourseRunTest, BeforeAProgramEveryCellItReadsIsFilled) {
  // The run stops where the controller starts visit-counter: the block as the
  // program finds it.
  const fs::path session = scratch_.path("learner.session");
  const CourseRun run = take(session, joined(whole_course, 0, 2), {"--stop-at", "visit-counter"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json cells = testsupport::show(session)["cells"];
  EXPECT_EQ(cells["true_cell"], -1);
  EXPECT_EQ(cells["false_cell"], 0);
  EXPECT_EQ(cells["module_arg"][1], "1");
  EXPECT_EQ(cells["module_arg"][2], "2");
  EXPECT_EQ(cells["module_arg"][3], "20");
  EXPECT_EQ(cells["module_arg"][4], "");
  EXPECT_EQ(cells["first_record"], 0);
  // The page's wait, left for the program on the page's screen: its prompt
  // ends one column before the right edge of row 25.
  EXPECT_EQ(cells["pause_mode"], 3);
  EXPECT_EQ(cells["prompt_text"], "SPACE: on, Q: stop");
  EXPECT_EQ(cells["prompt_pos"], "2562");
  EXPECT_EQ(testsupport::screen_row(testsupport::show(session), 25).substr(61, 18),
            "SPACE: on, Q: stop");
  EXPECT_EQ(cells["quit_flag"], 0);
  EXPECT_EQ(cells["exit_pause_mode"], 0);
  EXPECT_EQ(cells["pause_mode_add"], 0);
  EXPECT_EQ(cells["prompt_index"], 1);
  EXPECT_EQ(cells["colour_table"][14], 15);
  EXPECT_EQ(cells["colour_override_a"], 0);
  EXPECT_EQ(cells["text_colour_loc"], 78);
  EXPECT_EQ(cells["image_dir"], (course_dir_ / "pictures").string() + "/");
  EXPECT_EQ(cells["next_program"], "course-controller");
  // scenario-setup ran on the answers before the first page.
  EXPECT_EQ(cells["subst"][3], "Ms. Ortega");
  EXPECT_EQ(cells["subst"][6], "his");
}

TEST_F(CourseRunTest, TheWaitAProgramLeftShowsTheStepsExitPrompt) {
  // text-entry ends on the graphics screen and leaves prompt_pos "2539": the
  // controller shows the step's exit_prompt there and waits.
  const fs::path session = scratch_.path("learner.session");
  ASSERT_EQ(take(session, joined(whole_course, 0, 4)).status, 3);
  const nlohmann::json shown = testsupport::show(session);
  EXPECT_EQ(testsupport::screen_row(shown, 25).substr(38, 2), ">>");
  EXPECT_EQ(shown["cells"]["prompt_text"], ">>");  // what the pause erases
  EXPECT_EQ(shown["program"]["last"], "course-controller");
}

// A learner who stops with Q at a wait that offers it, or whose run ends at a
// wait (the keys ran out, the window was closed), and takes the course again
// ends with the block, the screen and the keyboard of a learner who never
// stopped: at the title page, at a page's wait that a program performs, at
// the wait a program left, and at the controller's own wait. Inside a program
// (its field half typed, its start wait) the course comes back to the
// program's start and the learner types its keys again.
TEST_F(CourseRunTest, StoppingAndTakingTheCourseAgainResumesExactly) {
  const fs::path straight = scratch_.path("straight.session");
  ASSERT_EQ(take(straight, joined(whole_course, 0, whole_course.size())).status, 0);
  const nlohmann::json expected = testsupport::show(straight);
  const std::string expected_place = get(straight, "raw:cell+0x000:0x13A");

  struct Stop {
    const char* where;
    std::size_t before;  // the key of whole_course the learner comes back to
    const char* typed;   // keys typed after it before the stop, lost with the stop
    bool quit;           // Q there; else the keys run out there
    const char* id;      // the step the learner comes back to
  };
  const Stop stops[] = {
      {"Q at the title page", 0, "", true, ""},
      {"Q at the page's wait performed by visit-counter", 5, "", true, "again"},
      {"Q at the wait text-entry left", 4, "", true, ""},
      {"Q at the controller's own wait", 6, "", true, "second"},
      {"no more keys at the wait text-entry left", 4, "", false, ""},
      {"no more keys at the controller's own wait", 6, "", false, "second"},
      {"no more keys at the page's wait performed by visit-counter", 2, "", false, ""},
      {"no more keys inside text-entry's field", 3, "ag", false, ""},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.where);
    const fs::path session = scratch_.path("stopped.session");
    fs::remove(session);
    const CourseRun first =
        take(session, joined(whole_course, 0, stop.before) + stop.typed + (stop.quit ? "Q" : ""));
    ASSERT_EQ(first.status, stop.quit ? 0 : 3) << first.err;
    const Place kept = place(session);
    EXPECT_NE(kept.phase, 3);
    EXPECT_EQ(kept.id, stop.id);

    const CourseRun again = take(session, joined(whole_course, stop.before, whole_course.size()));
    ASSERT_EQ(again.status, 0) << again.err;
    const nlohmann::json resumed = testsupport::show(session);
    EXPECT_EQ(resumed["cells"], expected["cells"]);
    EXPECT_EQ(resumed["screen"], expected["screen"]);
    EXPECT_EQ(resumed["keyboard"], expected["keyboard"]);  // every key read where it belongs
    EXPECT_EQ(get(session, "raw:cell+0x000:0x13A"), expected_place);
  }
}

TEST_F(CourseRunTest, SessionShowTellsTheControllersPlace) {
  const fs::path session = scratch_.path("learner.session");
  ASSERT_EQ(testsupport::course({"session", "new", session.string()}).status, 0);
  EXPECT_TRUE(testsupport::show(session)["course"].is_null());

  // Q at the controller's own wait: the place the range holds, as a reader sees it.
  ASSERT_EQ(take(session, joined(whole_course, 0, 6) + "Q").status, 0);
  const Place kept = place(session);
  ASSERT_EQ(kept.id, "second");
  const std::array<std::string, 4> phases = {"to begin", "running", "handing back", "finished"};
  const nlohmann::json course = testsupport::show(session)["course"];
  EXPECT_EQ(course, (nlohmann::json{{"step", kept.step + 1},
                                    {"steps", kept.steps},
                                    {"id", "second"},
                                    {"phase", phases.at(static_cast<std::size_t>(kept.phase))}}))
      << course.dump();
  const CourseRun text = testsupport::course({"session", "show", session.string()});
  EXPECT_NE(text.out.find("course: step " + std::to_string(kept.step + 1) + " of " +
                          std::to_string(kept.steps) + " \"second\""),
            std::string::npos)
      << text.out;

  ASSERT_EQ(take(session, joined(whole_course, 6, whole_course.size())).status, 0);
  EXPECT_EQ(testsupport::show(session)["course"],
            (nlohmann::json{
                {"step", nullptr}, {"steps", kept.steps}, {"id", nullptr}, {"phase", "finished"}}));
  EXPECT_NE(testsupport::course({"session", "show", session.string()})
                .out.find("course: finished, " + std::to_string(kept.steps) + " steps"),
            std::string::npos);
}

TEST_F(CourseRunTest, AFinishedCourseSaysSoAndOffersToStartAgain) {
  const fs::path session = scratch_.path("learner.session");
  ASSERT_EQ(take(session, joined(whole_course, 0, whole_course.size())).status, 0);

  // Q leaves the finished course as it is.
  ASSERT_EQ(take(session, "Q").status, 0);
  nlohmann::json shown = testsupport::show(session);
  EXPECT_NE(testsupport::screen_text(shown).find("You have finished this course."),
            std::string::npos);
  EXPECT_EQ(shown["cells"]["visit_count"], 2);
  EXPECT_EQ(place(session).phase, 3);

  // Space starts it again: the learner's answers are kept, the rest is new;
  // the keys run out at the title page.
  EXPECT_EQ(take(session, "<Space>").status, 3);
  shown = testsupport::show(session);
  EXPECT_NE(testsupport::screen_text(shown).find("Fixture Course"), std::string::npos);
  EXPECT_EQ(shown["cells"]["scenario_3"], "Ms. Ortega");
  EXPECT_EQ(shown["cells"]["scenario_9"], "M");  // the last scenario cell too
  EXPECT_EQ(shown["cells"]["visit_count"], 0);
  EXPECT_EQ(shown["cells"]["status_table"][20], 0);
  EXPECT_EQ(place(session).step, 0);
}

TEST_F(CourseRunTest, AChangedCourseStartsAgainFromItsBeginning) {
  const fs::path session = scratch_.path("learner.session");
  ASSERT_EQ(take(session, joined(whole_course, 0, 5) + "Q").status, 0);
  write("course.toml", std::string(script) + "\n[[step]]\npage = [\"A new page.\"]\n");
  EXPECT_EQ(take(session, "").status, 3);
  nlohmann::json shown = testsupport::show(session);
  EXPECT_NE(testsupport::screen_text(shown).find("This course has changed"), std::string::npos);
  EXPECT_EQ(take(session, "<Space>").status, 3);
  shown = testsupport::show(session);
  EXPECT_NE(testsupport::screen_text(shown).find("Fixture Course"), std::string::npos);
  EXPECT_EQ(shown["cells"]["scenario_3"], "Ms. Ortega");
  EXPECT_EQ(shown["cells"]["subst"][8], "");  // what the old course's programs left is gone
  EXPECT_EQ(place(session).steps, 3 + 12);
}

// visit-counter counts and hands over, and the controller then cannot start
// (gone from the program folder): once it is back, the course goes on after
// the count. The visit is not counted twice.
TEST_F(CourseRunTest, AHandOverWhoseNextProgramCannotStartIsNotDoneTwice) {
  const fs::path straight = scratch_.path("straight.session");
  ASSERT_EQ(take(straight, joined(whole_course, 0, whole_course.size())).status, 0);
  const nlohmann::json expected = testsupport::show(straight);

  // The program folder: the build's programs, and a visit-counter that takes
  // the controller away the first time it runs.
  const fs::path programs = scratch_.path("programs");
  fs::create_directories(programs);
  for (const auto& entry : fs::directory_iterator(testsupport::bin_dir()))
    if (entry.path().filename() != "visit-counter")
      fs::create_symlink(entry.path(), programs / entry.path().filename());
  const fs::path controller = programs / "course-controller";
  scratch_.write("programs/visit-counter",
                 "#!/bin/sh\nif [ ! -e '" + (programs / "once").string() + "' ]; then touch '" +
                     (programs / "once").string() + "'; rm -f '" + controller.string() +
                     "'; fi\nexec '" + (testsupport::bin_dir() / "visit-counter").string() + "'\n");
  fs::permissions(programs / "visit-counter", fs::perms::owner_all);

  const fs::path session = scratch_.path("learner.session");
  const CourseRun fault =
      take(session, joined(whole_course, 0, 3), {"--programs", programs.string()});
  ASSERT_EQ(fault.status, 4) << fault.err;
  EXPECT_EQ(get(session, "visit_count"), "1");

  fs::create_symlink(testsupport::bin_dir() / "course-controller", controller);
  const CourseRun again = take(session, joined(whole_course, 3, whole_course.size()),
                               {"--programs", programs.string()});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(testsupport::show(session)["cells"], expected["cells"]);
}

// The course is what the learner is given, not where its folder is: a
// learner who stopped half way comes back to the same place in the course
// renamed, reached through a symbolic link or copied under another prefix.
TEST_F(CourseRunTest, AMovedCourseKeepsTheLearnersPlace) {
  const fs::path straight = scratch_.path("straight.session");
  ASSERT_EQ(take(straight, joined(whole_course, 0, whole_course.size())).status, 0);
  const nlohmann::json expected = testsupport::show(straight);

  struct Move {
    const char* how;
    void (*move)(const fs::path& from, const fs::path& to);
  };
  const Move moves[] = {
      {"renamed", [](const fs::path& from, const fs::path& to) { fs::rename(from, to); }},
      {"reached through a symbolic link",
       [](const fs::path& from, const fs::path& to) { fs::create_directory_symlink(from, to); }},
      {"copied under another prefix",
       [](const fs::path& from, const fs::path& to) {
         fs::copy(from, to, fs::copy_options::recursive);
       }},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.how);
    const fs::path session = scratch_.path("learner.session");
    fs::remove(session);
    ASSERT_EQ(take(session, joined(whole_course, 0, 6) + "Q").status, 0);
    const fs::path moved = scratch_.path("elsewhere") / "opt" / "moved";
    fs::create_directories(moved.parent_path());
    move.move(course_dir_, moved);
    const CourseRun again =
        testsupport::course({"run", moved.string(), "--session", session.string(), "--keys",
                             joined(whole_course, 6, whole_course.size())});
    ASSERT_EQ(again.status, 0) << again.err;
    const nlohmann::json resumed = testsupport::show(session);
    EXPECT_EQ(resumed["screen"], expected["screen"]);
    EXPECT_EQ(resumed["keyboard"], expected["keyboard"]);
    nlohmann::json cells = resumed["cells"];
    cells["image_dir"] = expected["cells"]["image_dir"];  // the pictures' folder moved with it
    EXPECT_EQ(cells, expected["cells"]);
    EXPECT_EQ(place(session).phase, 3);
    if (fs::is_symlink(moved)) {
      fs::remove(moved);
    } else if (fs::exists(course_dir_)) {
      fs::remove_all(moved);
    } else {
      fs::rename(moved, course_dir_);
    }
    fs::remove_all(scratch_.path("elsewhere"));
  }
}

// A lesson record the learner is shown changed: the course is another one.
TEST_F(CourseRunTest, AChangedLessonRecordStartsTheCourseAgain) {
  const fs::path session = scratch_.path("learner.session");
  ASSERT_EQ(take(session, joined(whole_course, 0, 6) + "Q").status, 0);
  const std::string changed = R"([closing]
Very well done, &3.
>
)";
  write("lesson.src", changed);
  write("lesson.txt", authoring::parse_lesson_source(changed, "lesson.src").lesson_file());
  EXPECT_EQ(take(session, "").status, 3);
  EXPECT_NE(testsupport::screen_text(testsupport::show(session)).find("This course has changed"),
            std::string::npos);
}

// A learner who began under the identity earlier builds gave the course
// (a hash of its compiled file, paths and all) keeps the place.
TEST_F(CourseRunTest, APlaceKeptUnderTheFormerIdentityIsKept) {
  const fs::path session = scratch_.path("learner.session");
  ASSERT_EQ(take(session, joined(whole_course, 0, 6) + "Q").status, 0);
  const controller::CheckedScript checked = controller::load_script(course_dir_);
  ASSERT_TRUE(checked.problems.empty());
  std::string hex;
  for (int i = 0; i < 8; ++i) {
    const unsigned byte = (checked.course.former_identity >> (8 * i)) & 0xFF;
    hex += "0123456789abcdef"[byte >> 4];
    hex += "0123456789abcdef"[byte & 15];
  }
  const CourseRun set =
      testsupport::course({"session", "set", session.string(), "raw:cell+0x004=" + hex});
  ASSERT_EQ(set.status, 0) << set.err;
  const fs::path trace = scratch_.path("trace");
  ASSERT_EQ(take(session, joined(whole_course, 6, whole_course.size()), {"--trace", trace.string()})
                .status,
            0);
  EXPECT_EQ(place(session).phase, 3);
  EXPECT_EQ(testsupport::print_count(testsupport::trace(trace),
                                     "This course has changed since you last took it."),
            0);
}

// The compiled course beside the session is written as the session is: the
// temporaries a killed writer left go, and none of its own stays.
TEST_F(CourseRunTest, TheCompiledCourseLeavesNoTemporary) {
  const fs::path session = scratch_.path("learner.session");
  const fs::path stale = scratch_.path("learner.session.course.tmp-99999999.0123456789abcdef");
  scratch_.write(stale.filename().string(), "half a course");
  ASSERT_EQ(take(session, "<Space>").status, 3);
  EXPECT_FALSE(fs::exists(stale));
  for (const auto& entry : fs::directory_iterator(scratch_.dir()))
    EXPECT_EQ(entry.path().filename().string().find(".course."), std::string::npos) << entry.path();
  EXPECT_EQ(fs::status(scratch_.path("learner.session.course")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CourseRunTest, ABrokenCourseIsRefusedBeforeAnythingStarts) {
  std::string broken = script;
  broken.replace(broken.find("run = \"visit-counter\""), 21, "run = \"visit-count\"");
  write("course.toml", broken);
  const std::size_t line =
      1 +
      static_cast<std::size_t>(std::count(
          broken.begin(), broken.begin() + static_cast<long>(broken.find("visit-count\"")), '\n'));
  const std::string where =
      (course_dir_ / "course.toml").string() + ":" + std::to_string(line) + ": ";

  const CourseRun check = testsupport::course({"check", course_dir_.string()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find(where + "unknown program \"visit-count\""), std::string::npos)
      << check.out;

  const fs::path session = scratch_.path("learner.session");
  const CourseRun run = take(session, "<Space>");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(where + "unknown program"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(session));

  write("course.toml", script);
  EXPECT_EQ(testsupport::course({"check", course_dir_.string()}).status, 0);
}

// course play of a course folder: the key file typed into the learner's
// session, and what the learner is told when the run ends.
TEST_F(CourseRunTest, PlayingTheCourseTellsWhereTheLearnerStands) {
  if (!fs::exists(testsupport::bin_dir() / "course-window"))
    GTEST_SKIP() << "this build has no window display";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const fs::path session = scratch_.path("learner.session");
  const auto play = [&](const std::string& keys) {
    scratch_.write("keys", "# the learner's keys\n" + keys + "\n");
    return testsupport::course({"play", course_dir_.string(), "--session", session.string(),
                                "--display", "window", "--keys-file",
                                scratch_.path("keys").string()});
  };
  const CourseRun stopped = play(joined(whole_course, 0, 6) + "Q");
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  EXPECT_NE(stopped.out.find("Your place in the course is kept; to go on: course play " +
                             course_dir_.string() + " --session " + session.string()),
            std::string::npos)
      << stopped.out;
  EXPECT_EQ(place(session).id, "second");

  const CourseRun finished = play(joined(whole_course, 6, whole_course.size()));
  EXPECT_EQ(finished.status, 0) << finished.err;
  EXPECT_NE(finished.out.find("You have finished the course."), std::string::npos) << finished.out;
  EXPECT_EQ(place(session).phase, 3);
}

// A learner who sits at a page of the controller's own and closes the window
// comes back to that page, not to where the last program started.
TEST_F(CourseRunTest, AWindowClosedAtAPageComesBackToIt) {
  if (!fs::exists(testsupport::bin_dir() / "course-window"))
    GTEST_SKIP() << "this build has no window display";
  const fs::path straight = scratch_.path("straight.session");
  ASSERT_EQ(take(straight, joined(whole_course, 0, whole_course.size())).status, 0);
  const nlohmann::json expected = testsupport::show(straight);

  const fs::path session = scratch_.path("learner.session");
  scratch_.write("keys", joined(whole_course, 0, 6) + "\n");  // up to the "second" page's wait
  testsupport::Background play(
      {"play", course_dir_.string(), "--session", session.string(), "--display", "window",
       "--keys-file", scratch_.path("keys").string()},
      scratch_.path("err"), {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
  // The person looks at the page for a moment: the session keeps it.
  ASSERT_TRUE(testsupport::wait_until([&] {
    return fs::exists(session) && place(session).id == "second";
  })) << scratch_.read("err");
  play.signal(SIGTERM);  // the window is closed
  ASSERT_TRUE(play.wait().has_value());
  EXPECT_EQ(place(session).id, "second");

  const CourseRun again = take(session, joined(whole_course, 6, whole_course.size()));
  ASSERT_EQ(again.status, 0) << again.err;
  const nlohmann::json resumed = testsupport::show(session);
  EXPECT_EQ(resumed["cells"], expected["cells"]);
  EXPECT_EQ(resumed["screen"], expected["screen"]);
}

// A window closed (the run stopped with SIGTERM or SIGHUP) while a lesson
// program waits for the person: the course comes back to that program's
// start.
TEST_F(CourseRunTest, AWindowClosedInsideAProgramComesBackToItsStart) {
  if (!fs::exists(testsupport::bin_dir() / "course-window"))
    GTEST_SKIP() << "this build has no window display";
  const fs::path straight = scratch_.path("straight.session");
  ASSERT_EQ(take(straight, joined(whole_course, 0, whole_course.size())).status, 0);
  const nlohmann::json expected = testsupport::show(straight);

  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    const fs::path session = scratch_.path("learner.session");
    fs::remove(session);
    scratch_.write("keys", joined(whole_course, 0, 3) + "\n");  // up to text-entry's field
    testsupport::Background play(
        {"play", course_dir_.string(), "--session", session.string(), "--display", "window",
         "--keys-file", scratch_.path("keys").string()},
        scratch_.path("err"), {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    // The controller has started text-entry: its place says so.
    ASSERT_TRUE(testsupport::wait_until([&] {
      return fs::exists(session) && place(session).phase == 1 && place(session).step == 7;
    })) << scratch_.read("err");
    play.signal(signal);
    ASSERT_TRUE(play.wait().has_value());

    const CourseRun again = take(session, joined(whole_course, 3, whole_course.size()));
    ASSERT_EQ(again.status, 0) << again.err;
    const nlohmann::json resumed = testsupport::show(session);
    EXPECT_EQ(resumed["cells"], expected["cells"]);
    EXPECT_EQ(resumed["screen"], expected["screen"]);
    EXPECT_EQ(resumed["keyboard"], expected["keyboard"]);
  }
}

TEST_F(CourseRunTest, TheLearnersSessionIsKeptUnderTheStateFolder) {
  const fs::path state = scratch_.path("state");
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  const CourseRun run = testsupport::course(
      {"run", course_dir_.string(), "--learner", "ann", "--keys", "<Space><Enter>"});
  EXPECT_EQ(run.status, 3) << run.err;
  const fs::path session = state / "course" / "fixture" / "ann.session";
  EXPECT_TRUE(fs::exists(session));
  EXPECT_EQ(get(session, "scenario_3"), "Ms. Ortega");

  unsetenv("XDG_STATE_HOME");

  // A learner's name stays a file name; a course folder takes no program; a
  // session file takes no learner.
  const std::vector<std::vector<std::string>> wrong = {
      {"run", course_dir_.string(), "--learner", "../ann"},
      {"run", course_dir_.string(), "--learner", ".hidden"},
      {"run", course_dir_.string(), "--learner", ""},
      {"run", course_dir_.string(), "visit-counter"},
      {"play", course_dir_.string(), "visit-counter"},
      {"run", session.string(), "visit-counter", "--learner", "ann"},
  };
  for (const auto& args : wrong) {
    const CourseRun refused = testsupport::course(args);
    EXPECT_EQ(refused.status, 2) << args[0] << " " << args.back() << ": " << refused.err;
  }
}

}  // namespace

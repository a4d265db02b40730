// The demo course stopped where a learner may stop, at a sample of points
// that takes in every lesson program and every kind of wait, and taken again
// to its end: it ends as the course taken in one go, with the same cells,
// screen, keyboard, place and printed report. The keys a cut inside a program
// took are typed again (the program starts again); a cut at a wait of the
// controller's own comes back to that wait.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "courses/cut_points.h"
#include "testsupport/course.h"

namespace {

namespace fs = std::filesystem;

fs::path demo_dir() {
  return testsupport::bin_dir().parent_path() / "courses" / "demo";
}

class DemoCuts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new testsupport::Scratch();
    course_ = new cut_points::Course(demo_dir(), demo_dir() / "demo.keys", scratch_->dir());
    ASSERT_EQ(course_->straight().status, 0) << course_->straight().messages;
    ASSERT_EQ(course_->key_places().size(), course_->key_count())
        << "the straight run did not read every key of demo.keys";
  }
  static void TearDownTestSuite() {
    delete course_;
    delete scratch_;
  }
  static testsupport::Scratch* scratch_;
  static cut_points::Course* course_;
};

testsupport::Scratch* DemoCuts::scratch_ = nullptr;
cut_points::Course* DemoCuts::course_ = nullptr;

// A cut before the offset-th key (from 0) that the start-th start (from 1)
// of a program reads; course-controller's keys are those of its own waits.
struct KeyCut {
  const char* where;
  const char* program;
  int start;
  int offset;
};

constexpr const char* controller = "course-controller";

const KeyCut key_cuts[] = {
    {"the title page", controller, 1, 0},
    {"a scenario question's field", controller, 1, 3},
    {"a page's wait, performed by call-phase-overview", "call-phase-overview", 1, 0},
    {"call-phase-overview's menu", "call-phase-overview", 1, 4},
    {"a page's wait, performed by picture-text-page", "picture-text-page", 1, 0},
    {"the wait picture-text-page leaves (space)", controller, 4, 0},
    {"face-selection's first turn, a face typed", "face-selection", 1, 1},
    {"face-selection's second turn", "face-selection", 1, 3},
    {"a graphics page with the face, performed by picture-text-page", "picture-text-page", 2, 0},
    {"picture-response's scene", "picture-response", 1, 1},
    {"picture-response's balloon entry", "picture-response", 1, 40},
    {"dialogue-review's checklist", "dialogue-review", 1, 2},
    {"dialogue-review's rewrite of the response", "dialogue-review", 1, 60},
    {"dialogue-review's checklist after the rewrite", "dialogue-review", 1, 140},
    {"the wait dialogue-review leaves (space-or-quit)", controller, 8, 0},
    {"call-phase-overview's second variant", "call-phase-overview", 2, 0},
    {"objectives-diagram's continue prompt", "objectives-diagram", 1, 0},
    {"classification-drill's statements", "classification-drill", 1, 5},
    {"the wait classification-drill leaves with pause_mode_add", controller, 12, 0},
    {"picture-response's entry after F1", "picture-response", 2, 30},
    {"dialogue-review on the question", "dialogue-review", 2, 3},
    {"text-entry's first field", "text-entry", 1, 5},
    {"text-entry's second field", "text-entry", 1, 30},
    {"the quiz, first try", "dialogue-review", 3, 5},
    {"the page after a failed quiz", controller, 19, 0},
    {"the quiz, second try", "dialogue-review", 4, 5},
    {"matching-exercise, 80 columns", "matching-exercise", 1, 3},
    {"picture-response's recommendation", "picture-response", 3, 50},
    {"a page with the controller's own wait", controller, 24, 1},
    {"matching-exercise, 320x200", "matching-exercise", 2, 2},
    {"picture-response's commitment", "picture-response", 4, 60},
    {"dialogue-review on the commitment", "dialogue-review", 6, 2},
    {"picture-response showing a saved answer", "picture-response", 5, 0},
    {"picture-response's last scene", "picture-response", 6, 1},
    {"crossword-puzzle's entry", "crossword-puzzle", 1, 20},
    {"the wait crossword-puzzle leaves", controller, 30, 0},
    {"the page before the report (space-or-quit)", controller, 31, 0},
    {"the wait sales-call-report leaves, the report printed", controller, 32, 0},
    {"the last page", controller, 32, 1},
};

TEST_F(DemoCuts, ACutAtAWaitEndsAsTheStraightRun) {
  for (const KeyCut& cut : key_cuts) {
    SCOPED_TRACE(cut.where);
    const long key = course_->key_of(cut.program, cut.start, cut.offset);
    ASSERT_GE(key, 0) << "the straight run has no such key; demo.keys changed?";
    const std::size_t at = static_cast<std::size_t>(key);
    const cut_points::Outcome got =
        course_->cut_and_resume(at, course_->comeback(at), "cut" + std::to_string(at));
    EXPECT_EQ(cut_points::difference(got, course_->straight()), "") << "cut before key " << at;
  }
}

// The run stopped at a program start, as a kill at that moment leaves it:
// before a program without a wait of its own, and right after one handed
// over (its results in the block, the controller not yet started).
struct StartCut {
  const char* where;
  const char* program;
  int start;
  bool after;  // stopped after the program handed over; else before it starts
};

const StartCut start_cuts[] = {
    {"before scenario-setup", "scenario-setup", 1, false},
    {"after scenario-setup", "scenario-setup", 1, true},
    {"before picture-set-page", "picture-set-page", 1, false},
    {"after picture-set-page", "picture-set-page", 1, true},
    {"before the visit-counter that counts the quiz", "visit-counter", 2, false},
    {"after the visit-counter that counts the quiz", "visit-counter", 2, true},
    {"before sales-call-report", "sales-call-report", 1, false},
    {"after sales-call-report", "sales-call-report", 1, true},
    {"before picture-text-page without a prompt", "picture-text-page", 3, false},
};

TEST_F(DemoCuts, AStopAtAProgramStartEndsAsTheStraightRun) {
  for (const StartCut& cut : start_cuts) {
    SCOPED_TRACE(cut.where);
    const long before = course_->starts_before(cut.program, cut.start);
    ASSERT_GE(before, 0);
    const std::size_t starts = static_cast<std::size_t>(before) + (cut.after ? 1 : 0);
    const cut_points::Outcome got =
        course_->stop_and_resume(starts, "stop" + std::to_string(starts));
    EXPECT_EQ(cut_points::difference(got, course_->straight()), "")
        << "stopped after " << starts << " starts";
  }
}

// A program that stops with a fault (here face-selection: a picture of its
// faces is missing) comes back to its start once the cause is mended, and
// the course ends as the straight run. The course is taken from a copy of
// its folder, whose picture can go.
TEST_F(DemoCuts, AFaultMendedComesBackToTheProgramsStart) {
  const fs::path copy = scratch_->path("demo-copy");
  fs::copy(demo_dir(), copy, fs::copy_options::recursive);
  const fs::path session = scratch_->path("fault.session");
  const std::string printer = "file:" + scratch_->path("fault.prn").string();
  const testsupport::CourseRun before = testsupport::course(
      {"run", copy.string(), "--session", session.string(), "--keys-file",
       (demo_dir() / "demo.keys").string(), "--printer", printer, "--stop-at", "face-selection"});
  ASSERT_EQ(before.status, 0) << before.err;

  const fs::path picture = copy / "pictures" / "man1.scr";
  fs::rename(picture, picture.string() + ".away");
  const testsupport::CourseRun fault =
      testsupport::course({"run", session.string(), "course-controller"});
  ASSERT_EQ(fault.status, 4) << fault.err;
  EXPECT_TRUE(fault.err.starts_with("face-selection: ")) << fault.err;

  fs::rename(picture.string() + ".away", picture);
  const long first = course_->key_of("face-selection", 1, 0);
  ASSERT_GE(first, 0);
  const testsupport::CourseRun again = testsupport::course(
      {"run", copy.string(), "--session", session.string(), "--keys",
       course_->keys_from(static_cast<std::size_t>(first)), "--printer", printer});
  cut_points::Outcome got =
      course_->outcome_of(session, scratch_->path("fault.prn"), again.status, again.err);
  got.cells["image_dir"] = course_->straight().cells["image_dir"];  // the copy's pictures
  EXPECT_EQ(cut_points::difference(got, course_->straight()), "");
}

// classification-drill hands back the wait exit_wait asks for plus its
// pause_mode_add: Space, or Q to stop. Q there stops the course, and taking
// it again comes back to that wait.
TEST_F(DemoCuts, QAtTheWaitTheDrillLeavesStopsTheCourseThere) {
  const long wait = course_->key_of(controller, 12, 0);
  ASSERT_GE(wait, 0);
  const fs::path session = scratch_->path("drill.session");
  const std::string printer = "file:" + scratch_->path("drill.prn").string();
  const testsupport::CourseRun stopped = testsupport::course(
      {"run", demo_dir().string(), "--session", session.string(), "--keys",
       course_->keys_from(0, static_cast<std::size_t>(wait)) + "Q", "--printer", printer});
  ASSERT_EQ(stopped.status, 0) << stopped.err;
  const testsupport::CourseRun again = testsupport::course(
      {"run", demo_dir().string(), "--session", session.string(), "--keys",
       course_->keys_from(static_cast<std::size_t>(wait)), "--printer", printer});
  EXPECT_EQ(cut_points::difference(
                course_->outcome_of(session, scratch_->path("drill.prn"), again.status, again.err),
                course_->straight()),
            "");
}

// The wait after a program is the one its pause_mode asks for, whatever
// exit_wait was: the drill with no exit_wait but pause_mode_add 2 hands back
// a wait for any key, which the controller performs (the demo's learner
// presses Space there).
TEST_F(DemoCuts, TheWaitAfterAProgramIsTheOneItLeft) {
  const fs::path copy = scratch_->path("demo-any-key");
  fs::copy(demo_dir(), copy, fs::copy_options::recursive);
  std::string script = testsupport::read_file(copy / "course.toml");
  const std::string drill =
      "exit_wait = \"space\"\npause_mode_add = 2\nexit_prompt = \"Press SPACE to go on, Q to "
      "stop\"\n";
  const std::size_t at = script.find(drill);
  ASSERT_NE(at, std::string::npos) << "the demo's drill step changed";
  script.replace(at, drill.size(), "pause_mode_add = 2\n");
  scratch_->write("demo-any-key/course.toml", script);
  const fs::path session = scratch_->path("any-key.session");
  const testsupport::CourseRun run = testsupport::course(
      {"run", copy.string(), "--session", session.string(), "--keys", course_->keys_from(0),
       "--printer", "file:" + scratch_->path("any-key.prn").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  nlohmann::json cells = testsupport::show(session)["cells"];
  cells["image_dir"] = course_->straight().cells["image_dir"];
  EXPECT_EQ(cells, course_->straight().cells);
}

// A program cut short starts again on the block it first had: cut while
// dialogue-review takes the rewrite of the opening (its lines already
// cleared and half typed), the course comes back to the review of the
// opening as the learner typed it, screen and all; cut in the crossword (its
// word under test written) or in text-entry's second field (the first
// field's text written), the program's first wait finds the cells as they
// were. (The screen a program draws over, and the cursor a page leaves as it
// finds it, are those the cut left.)
TEST_F(DemoCuts, AProgramCutShortStartsAgainOnTheBlockItFirstHad) {
  struct Cut {
    const char* where;
    const char* program;
    int start;
    int offset;
    bool same_screen;
  };
  const Cut cuts[] = {
      {"dialogue-review's rewrite of the opening", "dialogue-review", 1, 60, true},
      {"the crossword's third word", "crossword-puzzle", 1, 30, false},
      {"text-entry's second field", "text-entry", 1, 30, false},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.where);
    const long first = course_->key_of(cut.program, cut.start, 0);
    const long at = course_->key_of(cut.program, cut.start, cut.offset);
    ASSERT_GE(first, 0);
    ASSERT_GE(at, 0);
    const auto from = static_cast<std::size_t>(first);
    // The program's first wait, reached straight, and after the cut.
    cut_points::Outcome reached = course_->cut_and_resume(from, from, "reached", from);
    cut_points::Outcome again =
        course_->cut_and_resume(static_cast<std::size_t>(at), from, "again", from);
    // The last key a program read, a scratch cell no program reads first.
    reached.cells.erase("key_code");
    again.cells.erase("key_code");
    if (!cut.same_screen) again.screen = reached.screen;
    EXPECT_EQ(cut_points::difference(again, reached), "");
  }
}

}  // namespace

// The demo course of the build (build/courses/demo), taken headless by the
// learner of its key script: every program runs, the answers typed reach the
// printed report, and a learner who stops half way and comes back ends with
// the same block and the same report.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testsupport/course.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

fs::path demo_dir() {
  return bin_dir().parent_path() / "courses" / "demo";
}

// One headless run of the demo course in the session `session`.
CourseRun take(const Scratch& scratch, const std::string& session, const fs::path& keys,
               const std::string& pdf) {
  return course({"run", demo_dir().string(), "--session", scratch.path(session).string(),
                 "--keys-file", keys.string(), "--trace", scratch.path(session + ".jsonl").string(),
                 "--printer", "pdf:" + scratch.path(pdf).string()},
                std::chrono::seconds(120));
}

// The cells of the block as `show --json` gives them.
nlohmann::json cells(const Scratch& scratch, const std::string& session) {
  return show(scratch.path(session))["cells"];
}

// Every lesson program, and the programs the trace saw start.
const std::set<std::string> lesson_programs = {
    "dialogue-review",      "crossword-puzzle",  "call-phase-overview", "picture-response",
    "classification-drill", "matching-exercise", "sales-call-report",   "face-selection",
    "objectives-diagram",   "text-entry",        "picture-text-page",   "picture-set-page",
    "visit-counter",        "scenario-setup"};

std::set<std::string> started(const fs::path& trace_file) {
  std::set<std::string> programs;
  for (const auto& event : events(trace(trace_file), "start")) {
    programs.insert(event["program"].get<std::string>());
  }
  return programs;
}

// The built course and its sources: no problem and no warning.
TEST(DemoCourse, TheCourseIsSound) {
  for (const fs::path& dir : {demo_dir(), fs::path(COURSES_SOURCE_DIR) / "demo"}) {
    const CourseRun check = course({"check", dir.string()});
    EXPECT_EQ(check.status, 0) << dir << '\n' << check.out << check.err;
    EXPECT_EQ(check.out + check.err, "") << dir;
  }
}

TEST(DemoCourse, TheScriptedLearnerRunsEveryProgramAndTheAnswersReachTheReport) {
  Scratch scratch;
  const CourseRun run = take(scratch, "learner.session", demo_dir() / "demo.keys", "report.pdf");
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  const std::set<std::string> programs = started(scratch.path("learner.session.jsonl"));
  for (const std::string& program : lesson_programs) {
    EXPECT_TRUE(programs.contains(program)) << program << " never started";
  }
  EXPECT_TRUE(programs.contains("course-controller"));

  // The key script and the course keep in step: the course ends as the
  // last key is read.
  const nlohmann::json shown = show(scratch.path("learner.session"));
  EXPECT_EQ(shown["keyboard"]["script_left"], "");
  EXPECT_EQ(shown["keyboard"]["buffered"], "");

  // What the learner typed, as the programs kept it.
  const nlohmann::json block = shown["cells"];
  EXPECT_EQ(block["saved_answer"][1],
            "Good morning, Dana. Thank you for your time. I am Sam Carter from Kestrel Systems. "
            "May I take fifteen minutes? How is the depot? ");
  EXPECT_EQ(block["subst"][8], "no more lost loads");
  EXPECT_EQ(block["subst"][9], "a record of every delivery");
  EXPECT_EQ(block["status_table"][12], 1);  // the second try of the quiz
  EXPECT_EQ(block["visit_count"], 2);
  EXPECT_EQ(block["status_table"][21], 2);

  // The report: the cover with the learner's name and the customer's
  // company, and each of the four answers (the report folds them at 50).
  const std::string report = testsupport::pdf_text(scratch.path("report.pdf"));
  ASSERT_NE(report, "") << "no PDF report, or pdftotext failed";
  for (const std::string text :
       {"CONDUCTING THE SALES CALL REPORT", "Sam Carter", "Harbour Fresh Foods",
        "Good morning, Dana. Thank you for your time. I am",
        "What would have to change on the night", "A four-week trial of ColdTrack on the ten",
        "Shall we fit the probes on Monday night?"}) {
    EXPECT_NE(report.find(text), std::string::npos) << "not in the report: " << text;
  }
}

// The key script cut where the learner may stop (the wait after the review
// of the opening offers Q): the keys up to that wait, and the keys after it.
struct CutKeys {
  std::string before;
  std::string after;
};

CutKeys cut_at_phase_two(const std::string& keys) {
  const std::string mark = "# --- Phase two";
  const std::size_t at = keys.find(mark);
  if (at == std::string::npos) return {};
  std::string before = keys.substr(0, at);
  // The comment lines just above the mark go with it.
  for (;;) {
    const std::size_t end = before.size() < 2 ? 0 : before.rfind('\n', before.size() - 2);
    const std::size_t line = end == std::string::npos ? 0 : end + 1;
    if (line >= before.size() || before[line] != '#') break;
    before.resize(line);
  }
  const std::string last_wait = "<Space>\n";
  if (!before.ends_with(last_wait)) return {};
  before.resize(before.size() - last_wait.size());
  return {before, keys.substr(at)};
}

TEST(DemoCourse, StoppingHalfWayAndComingBackEndsTheSame) {
  Scratch scratch;
  const CourseRun whole = take(scratch, "whole.session", demo_dir() / "demo.keys", "whole.pdf");
  ASSERT_EQ(whole.status, 0) << whole.err;

  const CutKeys cut = cut_at_phase_two(read_file(demo_dir() / "demo.keys"));
  ASSERT_NE(cut.before, "") << "demo.keys has no <Space> wait before its phase two";
  const fs::path first = scratch.write("first.keys", cut.before + "Q\n");
  const fs::path rest = scratch.write("rest.keys", "<Space>\n" + cut.after);

  const CourseRun stopped = take(scratch, "stopped.session", first, "stopped.pdf");
  ASSERT_EQ(stopped.status, 0) << stopped.err;
  EXPECT_FALSE(fs::exists(scratch.path("stopped.pdf")));
  EXPECT_FALSE(started(scratch.path("stopped.session.jsonl")).contains("objectives-diagram"));

  const CourseRun resumed = take(scratch, "stopped.session", rest, "stopped.pdf");
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_TRUE(started(scratch.path("stopped.session.jsonl")).contains("objectives-diagram"));

  EXPECT_EQ(cells(scratch, "stopped.session"), cells(scratch, "whole.session"));
  const std::string whole_report = testsupport::pdf_text(scratch.path("whole.pdf"));
  EXPECT_NE(whole_report, "");
  EXPECT_EQ(testsupport::pdf_text(scratch.path("stopped.pdf")), whole_report);
}

}  // namespace

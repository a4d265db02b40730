// The course script loader: a sound script compiles to the steps the
// controller drives, and every broken script is refused with the file, the
// line and the reason.
#include "course/script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "course/lesson_source.h"
#include "course/programs.h"
#include "frame/block.h"
#include "testsupport/course.h"
#include "testsupport/pictures.h"

namespace controller {
namespace {

using testsupport::Scratch;

// Bracketed lines are labels and not records, so the other eight lines are records 1 to 8: [intro]
// names record 1, [phases] 3, [again] 5 and [closing] 7. The tests below count on these numbers
// and on the source being 12 lines long, so a line added here shifts what they expect.
const char* const source = R"([intro]
Welcome, &3.
>
[phases]
 Phase two: the customer's needs.
>
[again]
Once more.
>
[closing]
You are done.
>
)";

// The base script; STEPS stands where a case puts its own steps, TOP where
// it puts keys of the top level.
const char* const base = R"(title = "Test Course"
lesson = "lesson.txt"
lesson_source = "lesson.src"
printer = "file"
TOP

[[question]]
cell = "scenario_3"
ask = "Customer"
default = "Ms. Ortega"

[[step]]
page = "intro"
wait = "space-or-quit"

STEPS

[[step]]
id = "closing"
page = "closing"
)";

// Puts the case's text where the two markers stand. TOP is replaced first and STEPS is then
// searched for in the result, so the text passed as top must not itself contain STEPS. TOP stands
// ahead of the first table header because TOML gives a key below a header to that table and not to
// the top level.
std::string script_with(const std::string& steps, const std::string& top = "") {
  std::string text = base;
  // The counts 3 and 5 are the lengths of the markers and have to follow if a marker is renamed.
  text.replace(text.find("TOP"), 3, top);
  text.replace(text.find("STEPS"), 5, steps);
  return text;
}

// A course folder: the lesson source and its lesson file, a few pictures,
// and the script.
void write_course(const Scratch& scratch, const std::string& script,
                  const std::string& lesson_source = source) {
  scratch.write("lesson.src", lesson_source);
  // A case may pass a source that does not parse. The lesson file then becomes a single blank
  // record of 40 bytes, so that the folder is still complete and load_script, not this helper, is
  // the one to report the source.
  try {
    scratch.write("lesson.txt",
                  authoring::parse_lesson_source(lesson_source, "lesson.src").lesson_file());
  } catch (const std::exception&) {
    scratch.write("lesson.txt", std::string(40, ' '));
  }
  std::filesystem::create_directories(scratch.path("pictures"));
  // There is no spec.scr among these, the picture a picture-set-page step reads. A case that needs
  // it has to put it in place itself.
  for (const char* face : {"man1", "man2", "man3", "fem1", "fem2", "fem3"})
    scratch.write(std::string("pictures/") + face + ".scr", testsupport::picture_file(16, 16, 1));
  scratch.write("pictures/VEKO.SCR", testsupport::picture_file(8, 8, 2));
  // Scripts name these without the extension: "big" in an args table is looked up as big.scr. That
  // one is over the 4,002 bytes which a picture-response step accepts, and the "picture too large"
  // case depends on it.
  scratch.write("pictures/left.scr", testsupport::picture_file(40, 40, 1, true));
  scratch.write("pictures/big.scr", testsupport::picture_file(160, 120, 1));  // 4,804 bytes
  scratch.write("course.toml", script);
}

// The line of the script that holds the marker "# <-".
std::size_t marked_line(const std::string& script) {
  const std::size_t at = script.find("# <-");
  // A script without the marker gives 0, which is the number of no line. EveryCheckHoldsAtItsBound
  // takes it to mean that there is no line to compare.
  if (at == std::string::npos) return 0;
  return 1 + static_cast<std::size_t>(
                 std::count(script.begin(), script.begin() + static_cast<long>(at), '\n'));
}

TEST(CourseScript, ASoundScriptCompilesToTheStepsTheControllerDrives) {
  Scratch scratch;
  write_course(scratch, script_with(R"(
[[step]]
run = "call-phase-overview"
variant = 2
first = "phases"
last_before = "again"
exit_wait = "space-or-quit"
exit_prompt = "\u25ba"
colour_table = { 13 = 12 }

[[step]]
id = "count"
run = "visit-counter"
variant = 1
args = { 2 = 2, 3 = 20 }
results = ["status_table[20]", "visit_count"]

[[step]]
goto = "closing"
when = "status_table[20]"
equals = 2

[[step]]
run = "text-entry"
fields = [[10, 5, 12], [12, 5, 8]]

[[step]]
run = "matching-exercise"
variant = 40
first = "again"
last = "closing"
)"));
  const CheckedScript checked = load_script(scratch.dir());
  // GoogleTest evaluates the streamed text only when the assertion fails, so front() is not called
  // on an empty list.
  ASSERT_TRUE(checked.problems.empty()) << checked.problems.front().text();
  const Course& course = checked.course;
  // The title page, the questions and scenario-setup come first.
  ASSERT_EQ(course.steps.size(), 3u + 7u);
  // Steps 0 to 2 are put in by the loader. The base's intro page is step 3, the five steps given
  // above are 4 to 8, and the base's closing page is 9.
  EXPECT_EQ(course.steps[0].kind, StepKind::page);
  EXPECT_EQ(course.steps[0].page.wait, Wait::space_or_quit);
  EXPECT_EQ(course.steps[1].kind, StepKind::questions);
  EXPECT_EQ(course.steps[2].run.program, "scenario-setup");
  EXPECT_FALSE(course.steps[2].run.start_pause);
  EXPECT_EQ(course.steps[3].page.lines, std::vector<std::string>{"Welcome, &3."});

  const controller::Run& overview = course.steps[4].run;
  // The variant is handed over as argument 1, as text. The keys of an args table are argument
  // numbers too, so { 2 = 2, 3 = 20 } of the visit counter is found in args[2] and args[3] of step
  // 5.
  EXPECT_EQ(overview.args[1], "2");
  EXPECT_EQ(overview.first_record, 3);  // [phases] names record 3
  EXPECT_EQ(overview.last_record, 4);   // the record before [again]
  EXPECT_EQ(overview.exit_pause_mode, 3);
  // U+25BA is character 0x10 of code page 437, so the prompt is kept as that one byte.
  EXPECT_EQ(overview.exit_prompt, "\x10");
  EXPECT_EQ(overview.colour_table[13], 12);
  EXPECT_EQ(overview.colour_table[14], 15);  // the course's default
  EXPECT_TRUE(overview.start_pause);
  EXPECT_EQ(course.steps[5].run.args[2], "2");
  EXPECT_EQ(course.steps[5].run.args[3], "20");
  // step_results and step_lines run parallel to course.steps, so one index serves all three. The
  // sizes are asserted first because the lines below index into the lists.
  ASSERT_EQ(checked.step_results.size(), course.steps.size());
  ASSERT_EQ(checked.step_results[5].size(), 2u);
  EXPECT_EQ(checked.step_results[5][0].cell, "status_table[20]");
  EXPECT_EQ(checked.step_results[5][0].at, frame::cells::status_table[20].at);
  EXPECT_EQ(checked.step_results[5][1].type, CellType::number);
  EXPECT_TRUE(checked.step_results[4].empty());
  // The id is resolved to an index into course.steps that counts from 0 and includes the three
  // leading steps: 3 + 7 - 1 = 9.
  EXPECT_EQ(course.steps[6].branch.target, 9);  // "closing"
  EXPECT_EQ(course.steps[6].branch.compare, Compare::equals);
  const controller::Run& entry = course.steps[7].run;
  // Argument 1 is the number of fields, 2, and the three numbers of each field follow in the
  // script's order. That makes 1 + 2 * 3 = 7 arguments, hence the range from begin() + 1 up to
  // begin() + 8.
  EXPECT_EQ(std::vector<std::string>(entry.args.begin() + 1, entry.args.begin() + 8),
            (std::vector<std::string>{"2", "10", "5", "12", "12", "5", "8"}));
  EXPECT_FALSE(entry.start_pause);
  EXPECT_FALSE(course.steps[8].run.start_pause);  // the 40-column matching has no pause
  EXPECT_TRUE(course.image_dir.ends_with("/pictures/"));
  EXPECT_EQ(checked.printer, "file");
  EXPECT_EQ(checked.step_lines.size(), course.steps.size());
  EXPECT_EQ(checked.step_lines[0], 0u);

  // The compiled form reads back as it was written.
  const std::string bytes = encode_course(course);
  // Encoding the decoded course again and comparing the bytes checks what the format stores
  // without naming its fields one by one.
  EXPECT_EQ(encode_course(decode_course(bytes, "c")), bytes);
  std::string damaged = bytes;
  // A single flipped bit is enough for the decoder to refuse the file, and so is a single byte
  // missing at the end.
  damaged[damaged.size() / 2] ^= 1;
  EXPECT_THROW(decode_course(damaged, "c"), CourseFileError);
  EXPECT_THROW(decode_course(bytes.substr(0, bytes.size() - 1), "c"), CourseFileError);
}

// The course's identity is what the learner is given: the steps, the lesson
// records and the pictures; where the lesson file and the pictures lie does
// not count. A compiled course of the first format, which kept no identity,
// is read with the hash of its bytes as its identity, as it had then.
TEST(CourseScript, TheIdentityIsWhatTheLearnerIsGiven) {
  Course course;
  course.title = "Identity";
  course.lesson = "/srv/a/lesson.txt";
  course.image_dir = "/srv/a/pictures/";
  // One step with its default values is enough, since this course is only hashed and encoded,
  // never run.
  course.steps.resize(1);
  const std::vector<std::string> records = {"Welcome.", ">"};
  const CoursePictures pictures = {{"man1.scr", "picture bytes"}};
  // The course is taken by value because identify_course writes the identity into the object it is
  // given. The caller's course stays as it was, and each comparison starts from the same state.
  const auto identity = [](Course c, const std::vector<std::string>& r, const CoursePictures& p) {
    identify_course(c, r, p);
    return c.identity;
  };
  const std::uint64_t given = identity(course, records, pictures);
  // Only the two paths differ here, so the identity must stay the same. The checks after it change
  // one thing at a time, a record, a picture's bytes and the title, and each must give another
  // identity.
  Course moved = course;
  moved.lesson = "/opt/b/lesson.txt";
  moved.image_dir = "/opt/b/pictures/";
  EXPECT_EQ(identity(moved, records, pictures), given);
  EXPECT_NE(identity(course, {"Welcome!", ">"}, pictures), given);
  EXPECT_NE(identity(course, records, {{"man1.scr", "other bytes"}}), given);
  Course retitled = course;
  retitled.title = "Another";
  EXPECT_NE(identity(retitled, records, pictures), given);

  // The first format: the same payload without the identities at its end.
  identify_course(course, records, pictures);
  std::string bytes = encode_course(course);
  // The compiled file is a header of 24 bytes, then the payload, which ends in two identities of 8
  // bytes each. Taking 24 + 16 off the length leaves the payload as the first format had it.
  std::string payload = bytes.substr(24, bytes.size() - 24 - 16);
  std::string first = bytes.substr(0, 24) + payload;
  // Writes a 32-bit header number with its low byte first: the value 1 becomes the bytes 01 00 00
  // 00.
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      first[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  };
  const std::uint64_t hash = course_hash(payload);
  // Offset 8 holds the format, 12 the payload's size, and 16 and 20 the low and high halves of the
  // 64-bit checksum. Size and checksum have to be redone because this payload is 16 bytes shorter
  // than the one encode_course wrote.
  put32(8, 1);
  put32(12, static_cast<std::uint32_t>(payload.size()));
  put32(16, static_cast<std::uint32_t>(hash));
  put32(20, static_cast<std::uint32_t>(hash >> 32));
  const Course read = decode_course(first, "first");
  // The identity is the hash of the whole file with its patched header, not of the payload alone.
  // identify_course worked out the same value beforehand as former_identity, which ties a course
  // compiled now to the same course compiled in the first format.
  EXPECT_EQ(read.identity, course_hash(first));
  EXPECT_EQ(read.identity, course.former_identity);
  EXPECT_EQ(read.title, "Identity");

  // The second format: the identities kept, the payload's checksum its FNV-1a hash.
  std::string second = bytes;
  // This payload keeps its identities, so its length and the size at offset 12 stay as they are.
  // Only the format and the checksum are rewritten.
  const std::string with_identities = bytes.substr(24);
  const std::uint64_t fnv = course_hash(with_identities);
  for (int i = 0; i < 4; ++i) {
    second[8 + static_cast<std::size_t>(i)] = static_cast<char>(2 >> (8 * i));
    second[16 + static_cast<std::size_t>(i)] = static_cast<char>(fnv >> (8 * i));
    // The shift by 32 + 8 * i picks the upper four bytes of the hash, again with the low byte
    // first.
    second[20 + static_cast<std::size_t>(i)] = static_cast<char>(fnv >> (32 + 8 * i));
  }
  EXPECT_EQ(decode_course(second, "second").identity, course.identity);
  // Only the format byte changes here: the file claims the second format but keeps the checksum
  // encode_course gave it, which is not the FNV-1a hash that format calls for. The decoder must
  // check by the rule of the format named in the header.
  EXPECT_THROW(decode_course(std::string(bytes).replace(8, 1, 1, '\x02'), "spoilt"),
               CourseFileError);
}

// One script that must be refused. steps and top go to script_with, and the marker "# <-" stands
// in whichever of them holds the line to be reported. The name only labels a failure.
struct Broken {
  const char* name;
  std::string steps;
  std::string reason;  // a part of the reason
  std::string top = "";
};

// The names a trainer reads: each step's title (else its id, else what it
// is), each result's label and what the values of a status mean.
TEST(CourseScript, StepsAndResultsCarryTheNamesATrainerReads) {
  const Scratch scratch;
  write_course(scratch, script_with(R"([[step]]
id = "count"
title = "Counting the visits"
run = "visit-counter"
variant = 1
args = { 2 = 2, 3 = 20 }
results = [
  { cell = "status_table[20]", label = "Quiz", values = { "1" = "passed", "2" = "failed" } },
  { cell = "visit_count", label = "Quiz tries" },
  "scenario_3",
]

[[step]]
id = "again"
page = ["x"]
)"));
  const CheckedScript checked = load_script(scratch.dir());
  ASSERT_TRUE(checked.problems.empty()) << checked.problems.front().text();
  // The base's intro step has neither title nor id and so is called "Page" after its kind. "again"
  // and "closing" come from ids, and the title of the counting step wins over its id "count".
  EXPECT_EQ(checked.step_titles,
            (std::vector<std::string>{"Title page", "Questions", "Scenario set-up", "Page",
                                      "Counting the visits", "again", "closing"}));
  // Index 4 is the counting step: three leading steps and the intro page come before it.
  const std::vector<Result>& results = checked.step_results[4];
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].label, "Quiz");
  EXPECT_EQ(results[0].at, frame::cells::status_table[20].at);
  // TOML keys are text, so "1" and "2" have to be converted to numbers here. A key such as "one"
  // is refused, as the table of broken scripts shows.
  EXPECT_EQ(results[0].meanings,
            (std::vector<std::pair<long long, std::string>>{{1, "passed"}, {2, "failed"}}));
  EXPECT_EQ(results[1].label, "Quiz tries");
  EXPECT_TRUE(results[1].meanings.empty());
  EXPECT_EQ(results[2].label, "scenario_3");  // a bare name is its own label
  EXPECT_EQ(results[2].type, CellType::string);
}

// A course that says what passes it: the result it names, held against its
// bound at the end.
TEST(CourseScript, PassingNamesAResultAndTheValuesThatPass) {
  struct Case {
    std::string test;
    std::vector<std::pair<long long, bool>> values;  // a final value, and whether it passes
  };
  const Case cases[] = {
      {"equals = 1", {{1, true}, {2, false}, {0, false}}},
      {"at_least = 3", {{2, false}, {3, true}, {9, true}}},
      {"at_most = 2", {{2, true}, {3, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.test);
    const Scratch scratch;
    // The step is there for its results: passing may only name a number result that some step
    // lists, and the loader refuses it otherwise.
    write_course(scratch,
                 script_with("[[step]]\npage = [\"x\"]\nresults = [\"status_table[12]\"]\n",
                             "passing = { result = \"status_table[12]\", " + c.test + " }"));
    const CheckedScript checked = load_script(scratch.dir());
    ASSERT_TRUE(checked.problems.empty()) << checked.problems.front().text();
    // An assertion rather than an expectation, because the optional is dereferenced right after
    // it.
    ASSERT_TRUE(checked.passing);
    EXPECT_EQ(checked.passing->result, "status_table[12]");
    // The bounds include their own value: at_least = 3 passes 3 and fails 2, while at_most = 2
    // passes 2 and fails 3.
    for (const auto& [value, passes] : c.values)
      EXPECT_EQ(checked.passing->passes(value), passes) << value;
  }
}

// A score lists several results but holds a single test for them. With at_least = 2 the value 2
// meets it and 1 does not. As with passing, a step has to list the results, so the extra step
// names both cells.
TEST(CourseScript, ScoreNamesNumberResultsAndTheTestThatEarnsEachAPoint) {
  const Scratch scratch;
  write_course(scratch, script_with("[[step]]\npage = [\"x\"]\nresults = [\"status_table[12]\", "
                                    "\"status_table[21]\"]\n",
                                    "score = { results = [\"status_table[12]\", "
                                    "\"status_table[21]\"], at_least = 2 }"));
  const CheckedScript checked = load_script(scratch.dir());
  ASSERT_TRUE(checked.problems.empty()) << checked.problems.front().text();
  ASSERT_TRUE(checked.scoring);
  EXPECT_EQ(checked.scoring->results,
            (std::vector<std::string>{"status_table[12]", "status_table[21]"}));
  EXPECT_TRUE(checked.scoring->test.passes(2));
  EXPECT_FALSE(checked.scoring->test.passes(1));
}

// Builds a folder for each case, loads it and holds the first problem against the script's path,
// the marked line and a part of the reason. Later problems are not looked at, so a new case must
// be written so that the mistake it is about is reported first.
TEST(CourseScript, EveryBrokenScriptIsRefusedWithFileLineAndReason) {
  // The marker is a TOML comment and leaves the meaning of a line alone. Where a step as a whole
  // is wrong, it stands on the [[step]] header. The numbers lie just outside a limit or well past
  // it: five lines from row 20 end in row 24, one past 23, and a field at column 30 with length 12
  // runs to column 42.
  const Broken cases[] = {
      {"unknown program", "[[step]]\nrun = \"dialog-review\" # <-\n",
       "unknown program \"dialog-review\""},
      {"unknown key",
       "[[step]]\nrun = \"visit-counter\"\nvariant = 1\nargs = { 2 = 2, 3 = 20 }\ncolour = 3 # "
       "<-\n",
       "unknown key \"colour\" in a run step"},
      {"unknown variant",
       "[[step]]\nrun = \"dialogue-review\"\nvariant = 3 # <-\nfirst = \"intro\"\nlast = "
       "\"again\"\nargs = { 2 = 1 }\n",
       "dialogue-review has no variant 3 (variants: 1, 2)"},
      {"missing variant",
       "[[step]]\nrun = \"call-phase-overview\" # <-\nfirst = \"phases\"\nlast = \"again\"\n",
       "call-phase-overview needs a variant: 1, 2"},
      {"variant of a program without",
       "[[step]]\nrun = \"crossword-puzzle\"\nvariant = 1 # <-\nfirst = \"phases\"\nlast = "
       "\"again\"\n",
       "crossword-puzzle has no variants"},
      {"unknown label",
       "[[step]]\nrun = \"crossword-puzzle\"\nfirst = \"nowhere\" # <-\nlast = \"again\"\n",
       "unknown label \"nowhere\": "},
      {"record out of range",
       "[[step]]\nrun = \"crossword-puzzle\"\nfirst = \"phases\"\nlast = 99 # <-\n",
       "record 99 is out of range"},
      {"last before first",
       "[[step]]\nrun = \"crossword-puzzle\"\nfirst = \"again\"\nlast = \"phases\" # <-\n",
       "comes before the first"},
      {"records of a program that reads none",
       "[[step]]\nrun = \"visit-counter\"\nvariant = 1\nargs = { 2 = 2, 3 = 20 }\nfirst = "
       "\"intro\" # <-\n",
       "visit-counter reads no lesson text"},
      {"picture too large",
       "[[step]]\nrun = \"picture-response\"\nvariant = 1\nfirst = \"intro\"\nlast = "
       "\"again\"\nargs = { 2 = \"left\", 3 = \"big\" } # <-\n",
       "big.scr holds 4804 bytes, more than the 4002 bytes"},
      {"missing picture", "[[step]]\nrun = \"picture-set-page\" # <-\nfirst = \"intro\"\n",
       "no picture file"},
      {"shared picture too large",
       "[[step]]\nrun = \"picture-text-page\"\nvariant = 1\nfirst = \"intro\"\nlast = "
       "\"intro\"\nargs = { 2 = 3, 3 = 3 }\nshared_picture = \"big\" # <-\n",
       "more than the 1002 bytes of the shared_picture buffer"},
      {"shared picture elsewhere",
       "[[step]]\nrun = \"crossword-puzzle\"\nfirst = \"phases\"\nlast = \"again\"\nshared_picture "
       "= \"left\" # <-\n",
       "only picture-text-page draws the shared_picture"},
      {"branch to nowhere", "[[step]]\ngoto = \"nowhere\" # <-\n",
       "goto \"nowhere\": no step has that id"},
      {"repeated id",
       "[[step]]\nid = \"twice\"\npage = [\"x\"]\n[[step]]\nid = \"twice\" # <-\npage = "
       "[\"y\"]\n",
       "a second step with the id \"twice\""},
      {"two kinds in a step", "[[step]] # <-\npage = [\"x\"]\nend = true\n",
       "only one of page, run, goto and end"},
      {"no kind", "[[step]] # <-\nid = \"x\"\n", "a step needs one of page, run, goto or end"},
      {"text comparison of a number cell",
       "[[step]]\ngoto = \"closing\"\nwhen = \"visit_count\"\nequals = \"two\" # <-\n",
       "equals takes a number"},
      {"order on a text cell",
       "[[step]]\ngoto = \"closing\"\nwhen = \"scenario_9\"\nat_least = 2 # <-\n",
       "at_least compares numbers; scenario_9 is a text cell"},
      {"unknown cell",
       "[[step]]\ngoto = \"closing\"\nwhen = \"status_table[64]\" # <-\nequals = 1\n",
       "is not a cell of the block"},
      {"visit counter entry",
       "[[step]]\nrun = \"visit-counter\"\nvariant = 1\nargs = { 2 = 2, 3 = 31 } # <-\n",
       "the status entry to set, 12 to 30"},
      {"exit wait of a program without",
       "[[step]]\nrun = \"visit-counter\"\nvariant = 1\nargs = { 2 = 2, 3 = 20 }\nexit_wait = "
       "\"space\" # <-\n",
       "visit-counter hands back no wait"},
      {"long exit prompt",
       "[[step]]\nrun = \"call-phase-overview\"\nvariant = 2\nfirst = \"phases\"\nlast = "
       "\"again\"\nexit_wait = \"space\"\nexit_prompt = \"Press SPACE to go on to the next part of "
       "it\" # <-\n",
       "exit_prompt is 43 characters long; at most 38 fit"},
      {"fold with lines of its own", "[[step]]\npage = [\"x\"]\nfold = true # <-\n",
       "fold goes with page = \"label\": the lines of an array are folded one by one"},
      {"wrong type", "[[step]]\npage = [\"x\"]\nrow = \"three\" # <-\n",
       "row takes an integer, not a text"},
      {"out of range", "[[step]]\npage = [\"x\"]\nrow = 30 # <-\n", "row is 30; it takes 1 to 23"},
      {"text code page 437 lacks", "[[step]]\npage = [\"Price: 5 \u20ac\"] # <-\n",
       "a line of the page"},
      {"page too long", "[[step]]\nrow = 20\npage = [\"1\", \"2\", \"3\", \"4\", \"5\"] # <-\n",
       "run past row 23"},
      {"text entry field", "[[step]]\nrun = \"text-entry\"\nfields = [[10, 30, 12]] # <-\n",
       "runs to column 42"},
      {"syntax", "[[step]]\npage = = [\"x\"] # <-\n", ""},
      {"dialogue exercise number",
       "[[step]]\nrun = \"dialogue-review\"\nvariant = 1\nfirst = \"intro\"\nlast = "
       "\"again\"\nargs = { 2 = 7 } # <-\n",
       "the exercise number 0 to 4"},
      {"results", "[[step]]\npage = [\"x\"]\nresults = [\"status_table[12]\", \"score\"] # <-\n",
       "results: \"score\" is not a cell of the block"},
      {"result without a cell", "[[step]]\npage = [\"x\"]\nresults = [{ label = \"Quiz\" }] # <-\n",
       "a result needs its cell"},
      {"meanings of a text cell",
       "[[step]]\npage = [\"x\"]\nresults = [{ cell = \"scenario_3\", values = { \"1\" = \"y\" } "
       "}] # <-\n",
       "scenario_3\" is a text cell"},
      {"meaning of no number",
       "[[step]]\npage = [\"x\"]\nresults = [{ cell = \"visit_count\", values = { \"one\" = \"y\" "
       "} }] # <-\n",
       "values: \"one\" is not a whole number"},
      {"empty step title", "[[step]]\npage = [\"x\"]\ntitle = \"\" # <-\n", "title is empty"},
      {"top level key", "", "unknown key \"colour\" in the course script", "colour = 3 # <-"},
      {"printer", "", "printer takes pdf, file", "printer = \"fax\" # <-"},
      {"passing on a result no step names", "", "\"status_table[12]\" is not a number result",
       "passing = { result = \"status_table[12]\", equals = 1 } # <-"},
      {"passing on a text result", "[[step]]\npage = [\"x\"]\nresults = [\"scenario_3\"]\n",
       "is not a number result", "passing = { result = \"scenario_3\", equals = 1 } # <-"},
      {"passing with two tests", "[[step]]\npage = [\"x\"]\nresults = [\"status_table[12]\"]\n",
       "passing takes one of equals, at_least or at_most",
       "passing = { result = \"status_table[12]\", equals = 1, at_most = 2 } # <-"},
      {"score on a result no step names",
       "[[step]]\npage = [\"x\"]\nresults = [\"status_table[12]\"]\n",
       "score: \"status_table[13]\" is not a number result",
       "score = { results = [\"status_table[12]\", \"status_table[13]\"], equals = 1 } # <-"},
      {"score without results", "", "score needs its results", "score = { equals = 1 } # <-"},
      {"score without a test", "[[step]]\npage = [\"x\"]\nresults = [\"status_table[12]\"]\n",
       "score takes one of equals, at_least or at_most",
       "score = { results = [\"status_table[12]\"] } # <-"},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    std::string script = script_with(c.steps, c.top);
    // TOML does not allow a key twice in one table, so the base's own printer line, 17 characters
    // with its newline, has to go before the case's line can be judged by its value.
    if (std::string(c.name) == "printer")
      script.replace(script.find("printer = \"file\"\n"), 17, "");
    write_course(scratch, script);
    const CheckedScript checked = load_script(scratch.dir());
    ASSERT_FALSE(checked.problems.empty()) << "accepted";
    const Problem& problem = checked.problems.front();
    EXPECT_EQ(problem.file, (scratch.dir() / "course.toml").string());
    // The line is counted in the script as it was written, after the printer line was taken out.
    // Counted before that, it would be one too high.
    EXPECT_EQ(problem.line, marked_line(script)) << problem.text();
    EXPECT_NE(problem.reason.find(c.reason), std::string::npos) << problem.text();
  }
}

// Each check at its bound: the last value it takes is accepted and the
// first past it refused.
TEST(CourseScript, EveryCheckHoldsAtItsBound) {
  // One script at a limit, either accepted or refused. Entries often come in pairs, with the last
  // value that fits and the first that does not. In a refused one, top or steps may carry the "#
  // <-" marker.
  struct Bound {
    const char* name;
    std::string steps;
    bool accepted;
    std::string reason = "";     // of a refusal, a part
    std::string top = "";        // keys of the top level
    std::size_t veko_bytes = 0;  // VEKO.SCR of this many bytes; 0: the usual one
  };
  // Serves both picture entries, which differ only in the size of VEKO.SCR. The marker does no
  // harm in the accepted one, since it is looked up only after a refusal.
  const std::string picture_text_page =
      "[[step]]\nrun = \"picture-text-page\" # <-\nvariant = 2\nfirst = \"intro\"\nlast = "
      "\"intro\"\nargs = { 2 = 3, 3 = 3 }\n";
  const std::string long_ask(40, 'Q');
  // Makes a question whose text is 40 characters long, so that the length of the answer field
  // alone decides where it ends: 36 reaches column 80 and 37 reaches 81. It is passed as top,
  // which puts it ahead of the base's own question.
  const auto question = [&](int length) {
    return "[[question]] # <-\ncell = \"scenario_4\"\nask = \"" + long_ask +
           "\"\nlength = " + std::to_string(length) + "\n";
  };
  // The lesson has eight records, so last = 8 fits and 9 does not. From row 20, four lines end in
  // row 23, the limit for a page with a prompt. Without a prompt the limit is row 24, so five
  // lines fit and six, ending in row 25, are refused.
  const Bound bounds[] = {
      {"the last record", "[[step]]\nrun = \"crossword-puzzle\"\nfirst = \"phases\"\nlast = 8\n",
       true},
      {"one record past the last",
       "[[step]]\nrun = \"crossword-puzzle\"\nfirst = \"phases\"\nlast = 9 # <-\n", false,
       "record 9 is out of range"},
      {"last_before the record after first",
       "[[step]]\nrun = \"crossword-puzzle\"\nfirst = \"phases\"\nlast_before = \"again\"\n", true},
      {"last_before the label of first: an empty range",
       "[[step]]\nrun = \"crossword-puzzle\"\nfirst = \"phases\"\nlast_before = \"phases\" # "
       "<-\n",
       false, "comes before the first"},
      {"a picture as large as its buffer", picture_text_page, true, "", "", 102},
      {"a picture one byte larger than its buffer", picture_text_page, false,
       "VEKO.SCR holds 103 bytes, more than the 102 bytes", "", 103},
      {"a page without a prompt down to row 24",
       "[[step]]\nrow = 20\npage = [\"1\", \"2\", \"3\", \"4\", \"5\"]\nprompt = \"\"\n", true},
      {"a page without a prompt down to row 25",
       "[[step]]\nrow = 20\npage = [\"1\", \"2\", \"3\", \"4\", \"5\", \"6\"] # <-\nprompt = "
       "\"\"\n",
       false, "run past row 24"},
      {"a page with a prompt down to row 23",
       "[[step]]\nrow = 20\npage = [\"1\", \"2\", \"3\", \"4\"]\n", true},
      {"an answer field that ends in column 80", "", true, "", question(36)},
      {"an answer field that ends in column 81", "", false, "runs to column 81", question(37)},
      {"a scenario cell asked by two questions", "", false, "scenario_3 is asked twice",
       "[[question]]\ncell = \"scenario_3\"\nask = \"Contact\"\n"},
  };
  for (const Bound& b : bounds) {
    SCOPED_TRACE(b.name);
    Scratch scratch;
    std::string script = script_with(b.steps, b.top);
    write_course(scratch, script);
    // This has to come after write_course, which writes a VEKO.SCR of its own. The bytes are all
    // alike, so the two entries differ in nothing but the file's length.
    if (b.veko_bytes > 0) scratch.write("pictures/VEKO.SCR", std::string(b.veko_bytes, '\x01'));
    const CheckedScript checked = load_script(scratch.dir());
    // An accepted script must leave no problem at all, and the checks below are for refusals only.
    if (b.accepted) {
      EXPECT_TRUE(checked.problems.empty()) << checked.problems.front().text();
      continue;
    }
    ASSERT_FALSE(checked.problems.empty()) << "accepted";
    const Problem& problem = checked.problems.front();
    EXPECT_NE(problem.reason.find(b.reason), std::string::npos) << problem.text();
    // Unlike the broken scripts above, the marked line may belong to any of the problems, not just
    // the first. The question asked twice has no marker, so only its reason is checked.
    if (const std::size_t line = marked_line(script); line > 0) {
      bool at_line = false;
      for (const Problem& p : checked.problems) at_line = at_line || p.line == line;
      EXPECT_TRUE(at_line) << problem.text();
    }
  }
}

TEST(CourseScript, TheLessonFileMustBeBuiltFromItsSource) {
  Scratch scratch;
  write_course(scratch, script_with(""));
  std::string lesson = scratch.read("lesson.txt");
  // Records are 40 bytes each with nothing between them, so offset 40 * 4 = 160 is the first byte
  // of record 5, the "O" of "Once more.".
  lesson[40 * 4] = 'X';  // record 5
  scratch.write("lesson.txt", lesson);
  const CheckedScript changed = load_script(scratch.dir());
  ASSERT_EQ(changed.problems.size(), 1u);
  EXPECT_EQ(changed.problems[0].line, 2u);
  EXPECT_NE(changed.problems[0].reason.find("is not built from"), std::string::npos);
  EXPECT_NE(changed.problems[0].reason.find("record 5 differs"), std::string::npos);

  // A problem of the source is reported at its own file and line.
  write_course(scratch, script_with(""), std::string(source) + "[intro]\nagain\n");
  const CheckedScript twice = load_script(scratch.dir());
  // The repeated label may bring other problems with it, so the one that belongs to the source is
  // searched for by its file instead of by its position.
  const auto in_source = std::find_if(
      twice.problems.begin(), twice.problems.end(),
      [&](const Problem& p) { return p.file == (scratch.dir() / "lesson.src").string(); });
  ASSERT_NE(in_source, twice.problems.end());
  EXPECT_EQ(in_source->line, 13u) << in_source->text();

  std::filesystem::remove(scratch.path("lesson.txt"));
  const CheckedScript missing = load_script(scratch.dir());
  ASSERT_FALSE(missing.problems.empty());
  // The source still holds the repeated label, yet the missing lesson file must come first, with
  // the command that builds it.
  EXPECT_NE(missing.problems[0].reason.find("course lesson build"), std::string::npos);
}

// The script, the lesson file and the pictures are read only when they are
// regular files: a FIFO in their place is refused, never waited on.
TEST(CourseScript, FilesThatAreNoFilesAreRefusedUnread) {
  Scratch scratch;
  // The folder is still empty here. A problem without a line reads as the file, a colon and the
  // reason. at(0) throws when there is no problem, so an accepted folder fails the test cleanly
  // instead of reading past the end.
  EXPECT_EQ(load_script(scratch.dir()).problems.at(0).text(),
            (scratch.dir() / "course.toml").string() +
                ": no course script here: a course folder holds course.toml");
  // Opening a FIFO for reading blocks until a writer turns up, and none does here. A loader that
  // opened it would hang the test rather than fail it.
  ASSERT_EQ(mkfifo(scratch.path("course.toml").c_str(), 0600), 0);
  EXPECT_NE(load_script(scratch.dir()).problems.at(0).reason.find("FIFO"), std::string::npos);
  // Opening a FIFO for writing blocks as well, so it has to go before write_course writes a script
  // under that name.
  std::filesystem::remove(scratch.path("course.toml"));

  write_course(scratch, script_with(R"(
[[step]]
run = "picture-set-page"
first = "intro"
)"));
  // mkfifo fails when the name is taken, so the name is cleared first. Removing a file that does
  // not exist is no error.
  std::filesystem::remove(scratch.path("pictures/spec.scr"));
  ASSERT_EQ(mkfifo(scratch.path("pictures/spec.scr").c_str(), 0600), 0);
  std::filesystem::remove(scratch.path("lesson.txt"));
  ASSERT_EQ(mkfifo(scratch.path("lesson.txt").c_str(), 0600), 0);
  // Both FIFOs have to be reported by one load. The texts are joined because the order of the
  // problems does not matter here.
  std::string reasons;
  for (const Problem& problem : load_script(scratch.dir()).problems)
    reasons += problem.text() + "\n";
  EXPECT_NE(reasons.find("lesson.txt: is a FIFO"), std::string::npos) << reasons;
  EXPECT_NE(reasons.find("spec.scr: is a FIFO"), std::string::npos) << reasons;
}

TEST(CourseScript, EveryProgramIsKnownToTheController) {
  // A program added to the table has to be counted here as well, and its executable must be in
  // bin_dir() when the test runs.
  EXPECT_EQ(programs().size(), 14u);
  for (const ProgramInfo& program : programs())
    EXPECT_TRUE(std::filesystem::exists(testsupport::bin_dir() / program.name)) << program.name;
  // The controller's own name is not in the table, and the lookup answers with null for it.
  EXPECT_EQ(find_program("course-controller"), nullptr);
}

}  // namespace
}  // namespace controller

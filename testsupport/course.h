// Helpers for end-to-end tests that drive the real `course` command and the
// lesson programs of the build (all in one folder: $COURSE_BIN, set by ctest,
// or the build's bin folder when a test binary is run by hand).
//
//   #include "testsupport/course.h"
//   using namespace testsupport;
//
//   TEST(ScenarioSetup, FemaleCustomer) {
//     Scratch scratch;                                    // a fresh folder, removed at the end
//     Session session(scratch, Lesson{{"First record", ">"}},    // records, 40 bytes each
//                     {"scenario_9=F", "next_program=done"});       // as `session set` takes them
//     const SessionRun run = session.run("scenario-setup", "", {"--stop-at", "done"});
//     EXPECT_EQ(run.status, 0) << run.err;
//     EXPECT_EQ(session.get("subst[6]"), "her");
//     EXPECT_EQ(session.show()["program"]["state"], "handed over");
//     EXPECT_EQ(events(run.trace, "start").size(), 1u);
//     EXPECT_EQ(screen_text(session.show()), "");        // rows joined, blanks trimmed
//   }
//
// Lower level: course({...}) runs `course` with any arguments and captures its
// exit status, stdout and stderr; show(file) and trace(file) read a session and
// a trace; events(trace, kind), print_texts_at(trace, row, column) and
// print_count(trace, text) pick trace events; lesson_file(records) makes the
// bytes of a lesson text file.
//
// Beside this file (course.h includes screen.h):
//   screen.h    reading a `show` result: screen_text, screen_row, cp437_row,
//               cp437_cells, utf8_cells, ascii_cells, marked_row, attribute,
//               attribute_hex, text_colour(s), pixel, all_pixels, blanks, trimmed
//   pictures.h  picture_file: the bytes of a one-colour picture file
//   keys.h      extended_key: the keyboard buffer bytes of a key by scan code
//
// The helpers report problems with ADD_FAILURE and go on, so a failed set-up
// shows up as a failed test with the command's stderr in the message.
//
// A folder whose tests run programs makes its test target depend on them, so
// that they are built first, e.g. add_dependencies(visit_counter_tests course visit-counter).
#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/screen.h"

namespace testsupport {

// What one run of `course` did. status is the exit status; -1 when the command
// was killed (by a signal, or after the time limit).
struct CourseRun {
  int status = 0;
  std::string out;
  std::string err;
};

// The folder that holds `course` and the lesson programs.
std::filesystem::path bin_dir();

// Runs `course ARGS...` (no shell) with stdin empty, stdout and stderr
// captured. A command that takes longer than `limit` is killed.
CourseRun course(const std::vector<std::string>& args,
                 std::chrono::seconds limit = std::chrono::seconds(60));

// A fresh temporary folder for one test, removed with everything in it when
// the object goes.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path path(std::string_view name) const { return dir_ / name; }
  // Writes `bytes` to the file `name` in the folder and returns its path.
  std::filesystem::path write(std::string_view name, std::string_view bytes) const;
  // The bytes of the file `name`; "" when there is none.
  std::string read(std::string_view name) const;

 private:
  std::filesystem::path dir_;
};

// The bytes of a file; "" when it cannot be read.
std::string read_file(const std::filesystem::path& file);

// The text of a PDF as pdftotext lays it out (kept beside it as PDF.txt); ""
// when it fails.
std::string pdf_text(const std::filesystem::path& pdf);

// `course session show FILE --json`, parsed; an empty object after a failure.
nlohmann::json show(const std::filesystem::path& session);

// The JSON lines of a trace file, one object a line; empty when there is none.
std::vector<nlohmann::json> trace(const std::filesystem::path& file);

// Only the trace events of one kind ("print", "key", "start", ...).
std::vector<nlohmann::json> events(const std::vector<nlohmann::json>& trace, std::string_view kind);
// The texts of the "print" events at one place (row and column from 1), in
// the order they were printed.
std::vector<std::string> print_texts_at(const std::vector<nlohmann::json>& trace, int row,
                                        int column);
// How many "print" events printed exactly `text`, wherever they printed it.
int print_count(const std::vector<nlohmann::json>& trace, const std::string& text);

// A lesson text file: each record (code page 437 bytes, e.g. "\xE5" for
// colour code 229) padded with blanks or cut to 40 bytes.
std::string lesson_file(const std::vector<std::string>& records);

// The records of a lesson text file for a new Session.
struct Lesson {
  std::vector<std::string> records;
};

// A run of a program in a Session, with its trace.
struct SessionRun : CourseRun {
  std::vector<nlohmann::json> trace;
};

// A session file in a scratch folder: `course session new` (with the lesson
// file, when records are given) and `course session set` in one step.
class Session {
 public:
  // A session file `name` in the scratch folder, with these assignments.
  explicit Session(const Scratch& scratch, const std::vector<std::string>& assignments = {},
                   const std::string& name = "session");
  // The same with a lesson file (name.lesson) of these records.
  Session(const Scratch& scratch, const Lesson& lesson,
          const std::vector<std::string>& assignments = {}, const std::string& name = "session");

  const std::filesystem::path& file() const { return file_; }
  // The printer output of a new session: FILE.prn.
  std::filesystem::path printer_file() const;
  std::string printer_output() const { return read_file(printer_file()); }

  // `course session set`; a failure is reported.
  void set(const std::vector<std::string>& assignments) const;
  // `course session get` of one name, without the line end.
  std::string get(const std::string& name) const;
  nlohmann::json show() const;
  // `course run FILE PROGRAM --keys KEYS --trace ... EXTRA...`; the trace is
  // read back into the result. An empty KEYS passes no --keys.
  SessionRun run(const std::string& program, const std::string& keys = "",
                 const std::vector<std::string>& extra = {}) const;

 private:
  std::filesystem::path file_;
  std::filesystem::path trace_;
};

}  // namespace testsupport

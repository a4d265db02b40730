/*
 * Runs a course whole, and again cut or stopped part way and resumed, and puts the difference
 * between two end states into words. The whole run is made on first need; its trace fills a table
 * of where the keys went and a list of program starts, which the lookups read. A cut or stopped
 * course is two runs over the same session, printer and trace files, after which the end state is
 * read back from the session and printer files.
 */
#include "courses/cut_points.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "platform/keys.h"
#include "testsupport/course.h"

namespace cut_points {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view controller = "course-controller";

// The keys of a key file: line ends are not keys; a line that begins with
// "#" is a comment.
std::string key_file_keys(const fs::path& file) {
  std::istringstream lines(testsupport::read_file(file));
  std::string keys;
  std::string line;
  while (std::getline(lines, line))
    if (!line.starts_with('#')) keys += line;
  return keys;
}

std::vector<std::string> one_key_each(const std::string& notation) {
  std::vector<std::string> keys;
  // Each key is formatted alone, so that a slice of the vector, put end to end, is again notation
  // a run can be given.
  for (const platform::KeyFeed& feed : platform::parse_keys(notation))
    for (const platform::Key& key : feed) keys.push_back(platform::format_keys({{key}}));
  return keys;
}

}  // namespace

// Names are listed from expected alone, but whole objects are compared: a cell that only got has
// still yields "cells:; ", so the result is not empty. The messages are not compared; they follow
// only when something differs.
std::string difference(const Outcome& got, const Outcome& expected) {
  std::ostringstream out;
  if (got.status != expected.status) out << "exit status " << got.status << "; ";
  if (got.cells != expected.cells) {
    out << "cells:";
    for (const auto& [name, value] : expected.cells.items())
      if (!got.cells.contains(name) || got.cells[name] != value)
        out << " " << name << "=" << got.cells.value(name, nlohmann::json()).dump().substr(0, 80);
    out << "; ";
  }
  if (got.screen != expected.screen) {
    out << "the screen:";
    for (const auto& [name, value] : expected.screen.items())
      if (!got.screen.contains(name) || got.screen[name] != value) out << " " << name;
    out << "; ";
  }
  if (got.keyboard != expected.keyboard) out << "keyboard " << got.keyboard.dump() << "; ";
  if (got.place != expected.place) out << "the place " << got.place.substr(0, 40) << "; ";
  if (got.printed != expected.printed)
    out << "the printer's bytes (" << got.printed.size() << " of " << expected.printed.size()
        << "); ";
  std::string text = out.str();
  if (!text.empty()) text += got.messages;
  return text;
}

Course::Course(fs::path course_dir, const fs::path& key_file, fs::path scratch)
    : course_dir_(std::move(course_dir)), scratch_(std::move(scratch)) {
  keys_ = one_key_each(key_file_keys(key_file));
}

Course::Run Course::take(const fs::path& session, std::size_t from, std::size_t to,
                         const fs::path& printer, const fs::path& trace,
                         const std::vector<std::string>& extra) const {
  std::vector<std::string> args = {
      "run",       course_dir_.string(),       "--session", session.string(),
      "--printer", "file:" + printer.string(), "--trace",   trace.string()};
  std::string keys;
  for (std::size_t i = from; i < to && i < keys_.size(); ++i) keys += keys_[i];
  // An empty range leaves the option out altogether, rather than passing it an empty value.
  if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
  args.insert(args.end(), extra.begin(), extra.end());
  const testsupport::CourseRun run = testsupport::course(args, std::chrono::seconds(120));
  return {run.status, run.err};
}

Outcome Course::outcome_of(const fs::path& session, const fs::path& printer, int status,
                           const std::string& messages) const {
  Outcome out;
  out.status = status;
  out.messages = messages;
  const nlohmann::json shown = testsupport::show(session);
  out.cells = shown.value("cells", nlohmann::json());
  out.screen = shown.value("screen", nlohmann::json());
  out.keyboard = shown.value("keyboard", nlohmann::json());
  const testsupport::CourseRun place =
      testsupport::course({"session", "get", session.string(), "raw:cell+0x000:0x13A"});
  out.place = place.out;
  out.printed = testsupport::read_file(printer);
  return out;
}

std::string Course::keys_from(std::size_t from, std::size_t to) const {
  std::string keys;
  for (std::size_t i = from; i < keys_.size() && i < to; ++i) keys += keys_[i];
  return keys;
}

const Outcome& Course::straight() {
  if (ran_) return straight_;
  // Set before the run, so later calls return the stored outcome and the tables are not filled
  // twice. The status is not checked here; that is left to the caller.
  ran_ = true;
  const fs::path session = scratch_ / "straight.session";
  const fs::path trace = scratch_ / "straight.jsonl";
  const Run run = take(session, 0, keys_.size(), scratch_ / "straight.prn", trace);
  straight_ = outcome_of(session, scratch_ / "straight.prn", run.status, run.err);
  std::map<std::string, int> starts;
  std::string program;
  int offset = 0;
  // Keys are counted under the latest start. Program A reading two keys, then B one, then A one
  // gives A 1 0, A 1 1, B 1 0 and A 2 0.
  for (const nlohmann::json& event : testsupport::trace(trace)) {
    if (event["event"] == "start") {
      program = event["program"];
      starts_.push_back(program);
      ++starts[program];
      offset = 0;
    } else if (event["event"] == "key") {
      places_.push_back({program, starts[program], offset++});
    }
  }
  return straight_;
}

const std::vector<KeyPlace>& Course::key_places() {
  straight();
  return places_;
}

// The index found among the places serves as an index into the keys, which holds only while the
// straight run reads them all in order.
long Course::key_of(const std::string& program, int start, int offset) {
  const std::vector<KeyPlace>& places = key_places();
  for (std::size_t i = 0; i < places.size(); ++i)
    if (places[i].program == program && places[i].start == start && places[i].offset == offset)
      return static_cast<long>(i);
  return -1;
}

// In a lesson program a cut at key 57 with offset 7 comes back to key 50. In the controller's
// first start, offset 3 goes back by 2, to offset 1. A cut beyond the recorded keys makes at()
// throw std::out_of_range.
std::size_t Course::comeback(std::size_t cut) {
  const KeyPlace& at = key_places().at(cut);
  // Inside a lesson program: its start, where its first key is read.
  if (at.program != controller) return cut - static_cast<std::size_t>(at.offset);
  // The scenario questions follow the title page's key in the controller's
  // first start; they are asked again from the first.
  if (at.start == 1 && at.offset >= 1) return cut - static_cast<std::size_t>(at.offset - 1);
  return cut;
}

Outcome Course::cut_and_resume(std::size_t cut, std::size_t from, const std::string& name,
                               std::size_t to) {
  const fs::path session = scratch_ / (name + ".session");
  const fs::path printer = scratch_ / (name + ".prn");
  const fs::path trace = scratch_ / (name + ".jsonl");
  // A session left from an earlier use of the same name would be carried on instead of started
  // afresh.
  fs::remove(session);
  fs::remove(printer);
  const Run first = take(session, 0, cut, printer, trace);
  // A run whose keys ran out ends with 3. After any other status the course is not taken again,
  // and the outcome holds only that status and the messages.
  if (first.status != 3) {
    Outcome failed;
    failed.status = first.status;
    failed.messages = "the cut run ended with " + std::to_string(first.status) + ": " + first.err;
    return failed;
  }
  const Run again = take(session, from, std::min(to, keys_.size()), printer, trace);
  return outcome_of(session, printer, again.status, first.err + again.err);
}

// The index of a start is also the number of starts before it: in A, B, A the second start of A
// gives 2.
long Course::starts_before(const std::string& program, int start) {
  straight();
  int seen = 0;
  for (std::size_t i = 0; i < starts_.size(); ++i)
    if (starts_[i] == program && ++seen == start) return static_cast<long>(i);
  return -1;
}

std::size_t Course::start_count() {
  straight();
  return starts_.size();
}

Outcome Course::stop_and_resume(std::size_t starts, const std::string& name) {
  const fs::path session = scratch_ / (name + ".session");
  const fs::path printer = scratch_ / (name + ".prn");
  const fs::path trace = scratch_ / (name + ".jsonl");
  fs::remove(session);
  fs::remove(printer);
  const Run first =
      take(session, 0, keys_.size(), printer, trace, {"--max-starts", std::to_string(starts)});
  if (first.status != 5) {
    Outcome failed;
    failed.status = first.status;
    failed.messages =
        "the stopped run ended with " + std::to_string(first.status) + ": " + first.err;
    return failed;
  }
  // The first run was given every key, so this one passes none and goes on with those left in the
  // session.
  const Run again = take(session, 0, 0, printer, trace);
  return outcome_of(session, printer, again.status, first.err + again.err);
}

}  // namespace cut_points

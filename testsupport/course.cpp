/*
 * Runs the `course` command as a child process and turns its output into values a test can check.
 * The session helpers all go through course(), which forks, drains both pipes against a deadline,
 * reaps the child and fills a CourseRun. A Session object keeps two paths, so its real state is in
 * files of the Scratch folder and the Scratch has to outlive it. Session::run hands the command a
 * trace path and reads that file back after the command has ended; events() and the print helpers
 * then filter the parsed lines.
 */
#include "testsupport/course.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#ifndef COURSE_BIN_FALLBACK
#define COURSE_BIN_FALLBACK ""
#endif

namespace testsupport {

namespace fs = std::filesystem;

// An empty COURSE_BIN counts as unset. The variable is read at each call, so a change to it
// applies from the next run.
fs::path bin_dir() {
  const char* from_env = std::getenv("COURSE_BIN");
  return from_env != nullptr && *from_env != '\0' ? fs::path(from_env)
                                                  : fs::path(COURSE_BIN_FALLBACK);
}

namespace {

// Text for failure messages alone: {"run", "a b"} gives course 'run' 'a b'. course() passes the
// arguments to execv separately.
std::string command_line(const std::vector<std::string>& args) {
  std::string text = "course";
  for (const auto& arg : args) text += " '" + arg + "'";
  return text;
}

// Reads both pipes until they close or the time is up; true when they closed.
bool drain(int out_fd, int err_fd, CourseRun& result, std::chrono::steady_clock::time_point until) {
  // Both pipes are polled together: reading one to its end first could block for good while the
  // child waits for room in the other.
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  int open = 2;
  std::array<char, 4096> buffer{};
  while (open > 0) {
    // The time left is worked out anew each round, so neither a signal nor a trickle of output
    // extends the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait without limit. Less than a millisecond left rounds
    // to 0 and also counts as time up.
    if (left.count() <= 0) return false;
    const int ready = poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (got > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // poll ignores negative descriptors and sets their revents to 0. Otherwise a closed pipe
        // would be reported ready in each round and be counted off `open` twice.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  return true;
}

}  // namespace

CourseRun course(const std::vector<std::string>& args, std::chrono::seconds limit) {
  CourseRun result;
  const std::string program = (bin_dir() / "course").string();
  std::array<int, 2> out_pipe{-1, -1};
  std::array<int, 2> err_pipe{-1, -1};
  if (pipe(out_pipe.data()) != 0 || pipe(err_pipe.data()) != 0) {
    ADD_FAILURE() << "cannot make pipes for " << command_line(args);
    result.status = -1;
    return result;
  }
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in argv_text, which must not change or go before execv has
  // used them.
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (const int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], null_in}) close(fd);
    execv(program.c_str(), argv.data());
    // Descriptor 2 is the pipe by now, so this message ends up in result.err.
    const std::string message = "cannot start " + program + "\n";
    (void)!write(2, message.data(), message.size());
    // _exit skips the exit handlers and the stdio buffers that the child inherited from the test
    // process, which would otherwise run or be flushed twice.
    _exit(127);
  }
  // A pipe ends only when its last writer has closed it. With these copies open, drain would wait
  // for the whole limit even after the child had ended.
  close(out_pipe[1]);
  close(err_pipe[1]);
  const bool finished = child > 0 && drain(out_pipe[0], err_pipe[0], result,
                                           std::chrono::steady_clock::now() + limit);
  close(out_pipe[0]);
  close(err_pipe[0]);
  if (child < 0) {
    ADD_FAILURE() << "cannot fork for " << command_line(args);
    result.status = -1;
    return result;
  }
  if (!finished) {
    // The kill has to come before waitpid, which would otherwise block on a child that hangs.
    kill(child, SIGKILL);
    ADD_FAILURE() << command_line(args) << " did not end within " << limit.count() << " s";
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3, a death by SIGSEGV gives -1. A run that was not drained in time gives
  // -1 too, even if the child managed to exit by itself.
  result.status = finished && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

Scratch::Scratch() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
    std::ostringstream name;
    name << "course-test-" << std::hex << random();
    const fs::path candidate = base / name.str();
    std::error_code error;
    // create_directory returns false for a folder that already exists, so a name in use leads to
    // another attempt and the destructor removes just what this object made.
    if (fs::create_directory(candidate, error)) dir_ = candidate;
  }
  if (dir_.empty()) ADD_FAILURE() << "cannot make a scratch folder in " << base;
}

Scratch::~Scratch() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code error;
  if (!dir_.empty()) fs::remove_all(dir_, error);
}

fs::path Scratch::write(std::string_view name, std::string_view bytes) const {
  const fs::path file = path(name);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // The length comes from the view, so NUL bytes inside `bytes` are written like any others.
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << file;
  return file;
}

std::string Scratch::read(std::string_view name) const {
  return read_file(path(name));
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string pdf_text(const fs::path& pdf) {
  const fs::path out = pdf.string() + ".txt";
  std::string program = "pdftotext";
  std::string layout = "-layout";
  std::string in_arg = pdf.string();
  std::string out_arg = out.string();
  // posix_spawnp wants writable char pointers, hence the local strings, which outlive the call.
  std::array<char*, 5> argv = {program.data(), layout.data(), in_arg.data(), out_arg.data(),
                               nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "pdftotext", nullptr, nullptr, argv.data(), environ) != 0) return "";
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  return read_file(out);
}

nlohmann::json show(const fs::path& session) {
  const CourseRun run = course({"session", "show", session.string(), "--json"});
  if (run.status != 0) {
    ADD_FAILURE() << "course session show " << session << " failed (" << run.status
                  << "): " << run.err;
    return nlohmann::json::object();
  }
  try {
    return nlohmann::json::parse(run.out);
  } catch (const std::exception& problem) {
    ADD_FAILURE() << "course session show --json gave no JSON: " << problem.what();
    return nlohmann::json::object();
  }
}

// A broken line is reported and left out while reading goes on: three lines with a bad second one
// give two objects.
std::vector<nlohmann::json> trace(const fs::path& file) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    try {
      lines.push_back(nlohmann::json::parse(line));
    } catch (const std::exception& problem) {
      ADD_FAILURE() << "trace line is not JSON: " << line << " (" << problem.what() << ")";
    }
  }
  return lines;
}

// Keeps the order of the trace. An object without an "event" key reads as "" and so matches no
// named kind.
std::vector<nlohmann::json> events(const std::vector<nlohmann::json>& trace,
                                   std::string_view kind) {
  std::vector<nlohmann::json> found;
  for (const auto& event : trace)
    if (event.value("event", "") == kind) found.push_back(event);
  return found;
}

std::vector<std::string> print_texts_at(const std::vector<nlohmann::json>& trace, int row,
                                        int column) {
  std::vector<std::string> texts;
  // operator[] on a const json does not check that the key exists, so each print event needs "row"
  // and "col", and "text" where the place matches.
  for (const auto& event : events(trace, "print"))
    if (event["row"] == row && event["col"] == column)
      texts.push_back(event["text"].get<std::string>());
  return texts;
}

int print_count(const std::vector<nlohmann::json>& trace, const std::string& text) {
  int n = 0;
  for (const auto& event : events(trace, "print"))
    n += event.value("text", std::string()) == text ? 1 : 0;
  return n;
}

std::string lesson_file(const std::vector<std::string>& records) {
  std::string bytes;
  for (const auto& record : records) {
    // substr cuts and resize pads: 45 bytes keep their first 40, "ab" gets 38 blanks. No line ends
    // are added, so three records make 120 bytes and record n, from 0, starts at 40 * n.
    std::string fixed = record.substr(0, 40);
    fixed.resize(40, ' ');
    bytes += fixed;
  }
  return bytes;
}

Session::Session(const Scratch& scratch, const std::vector<std::string>& assignments,
                 const std::string& name)
    : Session(scratch, Lesson{}, assignments, name) {}

Session::Session(const Scratch& scratch, const Lesson& lesson,
                 const std::vector<std::string>& assignments, const std::string& name)
    : file_(scratch.path(name)), trace_(scratch.path(name + ".trace")) {
  std::vector<std::string> args{"session", "new", file_.string(), "--force"};
  // The other constructor passes an empty Lesson, which leaves out --lesson.
  if (!lesson.records.empty()) {
    const fs::path lesson_path = scratch.write(name + ".lesson", lesson_file(lesson.records));
    args.insert(args.end(), {"--lesson", lesson_path.string()});
  }
  const CourseRun made = course(args);
  if (made.status != 0) ADD_FAILURE() << "course session new failed: " << made.err;
  if (!assignments.empty()) set(assignments);
}

fs::path Session::printer_file() const {
  return fs::path(file_.string() + ".prn");
}

void Session::set(const std::vector<std::string>& assignments) const {
  std::vector<std::string> args{"session", "set", file_.string()};
  args.insert(args.end(), assignments.begin(), assignments.end());
  const CourseRun done = course(args);
  if (done.status != 0) ADD_FAILURE() << "course session set failed: " << done.err;
}

std::string Session::get(const std::string& name) const {
  const CourseRun done = course({"session", "get", file_.string(), name});
  if (done.status != 0) ADD_FAILURE() << "course session get " << name << " failed: " << done.err;
  std::string value = done.out;
  // One line end is removed at most, so a value that itself ends in a newline keeps it.
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

nlohmann::json Session::show() const {
  // The qualified name is needed: inside the class, plain `show` finds this member, which takes no
  // argument.
  return testsupport::show(file_);
}

SessionRun Session::run(const std::string& program, const std::string& keys,
                        const std::vector<std::string>& extra) const {
  std::vector<std::string> args{"run", file_.string(), program, "--trace", trace_.string()};
  if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
  args.insert(args.end(), extra.begin(), extra.end());
  SessionRun result;
  // Assigns the CourseRun part alone; the trace is filled separately below. A non-zero status is
  // not reported here, so a test can expect a program to fail.
  static_cast<CourseRun&>(result) = course(args);
  result.trace = testsupport::trace(trace_);
  return result;
}

}  // namespace testsupport

/*
 * Turns a course folder and the options of a command line into a session file that
 * course-controller can run. The folder and options first give a session path; the course is then
 * checked, built in the cache where its built files are missing or old, encoded beside the session
 * and entered in it. After the run the saved session is read again to tell the learner how the
 * course stands. Failures are thrown as CommandError or go to usage_error, and files are replaced
 * whole, so the session is saved only after the compiled course it names is written.
 */
#include "tools/course_dir.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "course/build.h"
#include "course/progress.h"
#include "course/script.h"
#include "platform/file_read.h"
#include "platform/keys.h"
#include "platform/session.h"
#include "tools/names.h"
#include "tools/program_directory.h"
#include "tools/settings.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// The login name the environment gives (a static `course` does not ask the
// system's user database, which would need its shared libraries at run time).
std::string user_name() {
  // A variable that is set but empty counts as unset: an empty USER falls through to LOGNAME.
  for (const char* name : {"USER", "LOGNAME"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "learner";
}

// A learner's name becomes a file name: it must stay one.
void check_learner(const std::string& name) {
  if (name.empty()) usage_error("--learner: the name is empty");
  // size() counts bytes, so a name with accented letters in UTF-8 reaches the limit with fewer
  // than 100 letters.
  if (name.size() > 100) usage_error("--learner: a name of at most 100 characters");
  // front() needs the test for an empty name above. Refusing a leading dot also rules out "." and
  // "..".
  if (name.front() == '.') usage_error("--learner: a name does not start with \".\"");
  // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there,
  // count as less than 32 and be refused as control characters.
  for (const char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127)
      usage_error("--learner: \"" + name +
                  "\" has a path separator or a control character; give a plain name");
}

// A relative XDG_STATE_HOME is passed over for HOME, and a relative HOME is an error, because the
// place of the sessions would otherwise change with the current folder.
fs::path state_home() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') return state;
  const char* home = std::getenv("HOME");
  if (!home || *home != '/')
    throw CommandError(exit_failure,
                       "no home folder (HOME) for the learner's sessions; give --session");
  return fs::path(home) / ".local" / "state";
}

// The course's name: the last part of its folder.
std::string course_name(const std::string& course_dir) {
  fs::path path = absolute_path(course_dir);
  // A path with a slash at its end has an empty last part: "/courses/sales/" must step up once to
  // give "sales".
  if (path.filename().empty()) path = path.parent_path();
  return path.filename().string();
}

// "pdf", "file" or a destination, made a printer setting for this session.
std::string course_printer(const std::string& spec, const fs::path& session) {
  // For "pdf" the report takes the session's name without ".session", so ann.session gives
  // ann.pdf; "file" keeps the whole name and gives ann.session.prn.
  fs::path stem = session;
  if (stem.extension() == ".session") stem.replace_extension();
  // A relative target is taken from the session's folder, not the current one: "pdf:out/r.pdf"
  // with /s/ann.session becomes "pdf:/s/out/r.pdf". The report then lands in the same place
  // wherever the command is started.
  const auto beside = [&](std::string_view kind, const std::string& target) {
    const fs::path path =
        fs::path(target).is_absolute() ? fs::path(target) : session.parent_path() / target;
    return std::string(kind) + path.lexically_normal().string();
  };
  if (spec == "pdf") return "pdf:" + stem.string() + ".pdf";
  if (spec == "file") return "file:" + session.string() + ".prn";
  if (spec.starts_with("pdf:")) return beside("pdf:", spec.substr(4));
  if (spec.starts_with("file:")) return beside("file:", spec.substr(5));
  // Any other text goes on unchanged to printer_setting, which judges it in
  // prepare_course_session.
  return spec;
}

// Eight random bytes in hex: a temporary's name no one can guess.
std::string random_name_part() {
  std::array<unsigned char, 8> random{};
  if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size()))
    throw CommandError(exit_failure,
                       std::string("cannot draw a random name: ") + std::strerror(errno));
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string out;
  for (const unsigned char byte : random) {
    // The high half of the byte comes first, so 0xA7 gives "a7" and eight bytes give 16 digits.
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

// Written as the session is: a new temporary of a random name beside it
// (nothing planted there is followed or overwritten), flushed and renamed
// over the old one, so that a controller never reads half a course. The
// temporaries of a writer killed on the way are removed first.
void write_whole(const fs::path& path, const std::string& bytes) {
  platform::remove_stale_temporaries(path);
  const fs::path temporary = path.string() + ".tmp-" + std::to_string(static_cast<long>(getpid())) +
                             "." + random_name_part();
  // The mode stays with the file through the rename, so the finished file too is open to its owner
  // alone.
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    throw CommandError(exit_failure, "cannot write " + path.string() + ": " + std::strerror(errno));
  std::size_t at = 0;
  bool ok = true;
  // write may take only part of the bytes, so each turn goes on from `at`. An interrupted call is
  // tried again; a result of 0 counts as a failure, or the loop could run forever.
  while (ok && at < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + at, bytes.size() - at);
    if (wrote < 0 && errno == EINTR) continue;
    ok = wrote > 0;
    if (ok) at += static_cast<std::size_t>(wrote);
  }
  // The bytes must be on the disk before the rename, or a crash could leave the final name on a
  // file with missing contents.
  ok = ok && fsync(fd) == 0;
  // close stands first in the condition so that the descriptor is closed even after a failed
  // write.
  ok = close(fd) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    // Copied before the removal below, which can change errno.
    const std::string reason = std::strerror(errno);
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw CommandError(exit_failure, "cannot write " + path.string() + ": " + reason);
  }
}

}  // namespace

// value() is called only for the two options known here; for any other the argument is left
// unread, and the caller can try `arg` elsewhere.
bool read_course_option(CourseOptions& options, const std::string& arg, const OptionValue& value) {
  if (arg == "--session") {
    const std::string& path = value();
    if (path.empty()) usage_error("--session needs a PATH");
    options.session = path;
    return true;
  }
  if (arg == "--learner") {
    options.learner = value();
    check_learner(*options.learner);
    return true;
  }
  return false;
}

// The error code keeps a missing or unreadable path from throwing; it simply gives false.
bool is_course_dir(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

std::optional<CourseTarget> read_course_target(const std::vector<std::string>& positional,
                                               const CourseOptions& options) {
  if (!positional.empty() && is_course_dir(positional[0])) {
    if (positional.size() > 1)
      usage_error(positional[0] +
                  " is a course folder: it takes no PROGRAM (the course starts "
                  "course-controller)");
    // Without --session, working out the path already creates the learner's folder on disk.
    return CourseTarget{positional[0], course_session_path(positional[0], options).string()};
  }
  // Reached with no words at all as well as with a first word that is no course folder.
  if (options.session || options.learner)
    usage_error("--session and --learner go with a COURSE_DIR");
  return std::nullopt;
}

fs::path course_session_path(const std::string& course_dir, const CourseOptions& options) {
  // A path given by --session is used as it is: no learner's name is checked and no folder is made
  // for it.
  if (options.session) return absolute_path(*options.session);
  const std::string learner = options.learner.value_or(user_name());
  // A name from --learner was checked when it was read, but one from the environment is checked
  // only here, and it becomes a file name just the same.
  check_learner(learner);
  const fs::path folder = state_home() / "course" / course_name(course_dir);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    throw CommandError(exit_failure, "cannot make the folder " + folder.string() +
                                         " for the learner's session: " + error.message());
  return folder / (learner + ".session");
}

controller::CheckedScript checked_course(const std::string& course_dir) {
  // Always throws, so the code after a call to it runs only for a course without problems.
  const auto refuse = [](const std::string& heading, const controller::CheckedScript& checked) {
    std::string message = heading;
    for (const controller::Problem& problem : checked.problems) message += "\n" + problem.text();
    throw CommandError(exit_failure, message);
  };
  controller::CheckedScript checked =
      controller::load_script(course_dir, controller::BuiltFiles::from_sources);
  if (!checked.problems.empty()) refuse("the course cannot start:", checked);
  // Nothing had to be taken from a source, so the folder can be used as it stands and the cache is
  // left alone.
  if (checked.from_sources.empty()) return checked;
  fs::path cache;
  try {
    cache = authoring::cache_folder(course_dir);
    authoring::build_course(course_dir, checked, cache);
  } catch (const std::exception& problem) {
    throw CommandError(exit_failure, "cannot build the course: " + std::string(problem.what()));
  }
  // The second load reads the cache, so the caller gets the course as built there and not as it
  // stands in the author's folder.
  checked = controller::load_script(cache);
  if (!checked.problems.empty())
    refuse("the course built in " + cache.string() + " cannot start:", checked);
  return checked;
}

void prepare_course_session(const std::string& course_dir, const fs::path& session_path,
                            bool printer_given) {
  // Comes before any change on disk beside the session, so a refused course leaves an existing
  // session and its compiled course as they were.
  const controller::CheckedScript checked = checked_course(course_dir);
  std::error_code error;
  const bool is_new = !fs::exists(session_path, error);
  platform::Session session = is_new ? platform::new_session() : load(session_path);
  // This printer lasts only when printer_given is true; otherwise the course's own printer
  // replaces it below.
  if (is_new) session.printer = "file:" + session_path.string() + ".prn";
  session.programs = own_program_directory().string();
  session.lesson = checked.course.lesson;
  const fs::path compiled = session_path.string() + ".course";
  // Written before the session is saved, so that a saved session does not name a compiled course
  // that is not there yet.
  write_whole(compiled, controller::encode_course(checked.course));
  session.course = compiled.string();
  if (!printer_given) {
    std::string printer;
    try {
      printer = printer_setting(course_printer(checked.printer, session_path));
    } catch (const NameError& problem) {
      throw CommandError(exit_failure, checked.script_file + ": printer: " + problem.what());
    }
    // Taking up a course with the same printer keeps printed_bytes, so the count goes on from the
    // earlier run.
    if (printer != session.printer) {
      session.printer = printer;
      session.printed_bytes = 0;  // a new printer starts its count afresh
    }
  }
  save(session_path, session);
}

std::string course_end_message(const std::string& course_dir, const fs::path& session_path,
                               const CourseOptions& options) {
  platform::Session session;
  // A session that cannot be loaded gives an empty message and no error, as does one whose course
  // has not begun.
  try {
    session = platform::load_session(session_path);
  } catch (const std::exception&) {
    return {};
  }
  const controller::Progress progress = controller::read_progress(session.block);
  if (!progress.begun) return {};
  // Repeats the options of this run, because without them the command would look for the default
  // learner's session.
  std::string again = "course play " + course_dir;
  if (options.session) again += " --session " + *options.session;
  if (options.learner) again += " --learner " + *options.learner;
  if (progress.phase != controller::Phase::finished)
    return "Your place in the course is kept; to go on: " + again + "\n";
  std::string message = "You have finished the course.";
  std::error_code error;
  // The report is named only when its file exists; substr skips the "pdf:" or "file:" in front of
  // the path.
  if (session.printer.starts_with("pdf:") && fs::exists(session.printer.substr(4), error))
    message += " Your report: " + session.printer.substr(4);
  else if (session.printer.starts_with("file:") && fs::exists(session.printer.substr(5), error))
    message += " The printed report: " + session.printer.substr(5);
  return message + "\n";
}

std::string read_keys_file(const std::string& path) {
  std::string text;
  try {
    text = platform::read_regular_file(path, platform::max_key_script_bytes);
  } catch (const platform::FileReadError& problem) {
    // A file that is there and cannot be read (no descriptors left, a disk
    // error) is no fault of the command line.
    if (problem.kind() == platform::FileReadError::Kind::unreadable)
      throw CommandError(exit_failure, "--keys-file: " + std::string(problem.what()));
    usage_error("--keys-file: " + std::string(problem.what()));
  }
  std::string keys;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // getline leaves the "\r" of a "\r\n" line end in place, and it would otherwise count as a
    // key.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only a "#" in the first column starts a comment; after a blank it is part of the keys.
    if (line.starts_with('#')) continue;
    // Lines are joined with nothing between them, so a key written as "<Spa" on one line and "ce>"
    // on the next reads as "<Space>".
    keys += line;
  }
  return keys;
}

}  // namespace tools

namespace tools {

void set_key_script(platform::Session& session, const std::string& keys, std::string_view option) {
  const std::string name(option);
  try {
    // Parsing and formatting again stores the keys in the platform's own notation. The size test
    // below measures that text, which need not be as long as what was typed.
    session.key_script = platform::format_keys(platform::parse_keys(keys));
  } catch (const std::exception& problem) {
    usage_error(name + ": " + problem.what());
  }
  if (session.key_script.size() > platform::max_key_script_bytes)
    usage_error(name + ": the keys take " + std::to_string(session.key_script.size()) +
                " bytes, more than a session keeps (" +
                std::to_string(platform::max_key_script_bytes) + ")");
}

}  // namespace tools

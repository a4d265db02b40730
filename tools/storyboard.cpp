// course storyboard COURSE_DIR [--keys-file K] --output FILE.pdf|DIR
//
// Takes the course headless with its key script, keeping the session at
// every wait that shows a new screen (course run --snapshots), then lays the
// screens out in order: a PDF with a page a screen (course-contact-sheet), or
// PNG files and an index.html in a folder. Each screen is captioned with its
// step, program, variant and wait.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

#include "course/files.h"
#include "course/progress.h"
#include "course/script.h"
#include "frame/block.h"
#include "platform/cp437.h"
#include "platform/launch.h"
#include "platform/render.h"
#include "tools/commands.h"
#include "tools/course_dir.h"
#include "tools/png_writer.h"
#include "tools/program_directory.h"

// Makes a storyboard by starting this same executable as a child and working only from the
// snapshot files it leaves. storyboard() parses and checks the request, then gives the child a
// session, a printer file and a screens folder inside a WorkFolder. The snapshots are sorted by
// name, loaded one by one, written as PNG files and captioned from the session and the step lines
// of the script. A folder request ends with an index.html beside the pictures; a PDF request hands
// a caption sheet to a helper program and copies its result to the output. Errors travel as
// CommandError.
extern char** environ;

namespace tools {

namespace {

namespace fs = std::filesystem;

struct StoryboardRequest {
  std::string course_dir;
  std::optional<std::string> keys_file;
  std::string output;
  // Follows from the extension of `output`, compared exactly: "a.pdf" asks for a PDF, while
  // "a.PDF" names a folder.
  bool pdf = false;
};

constexpr std::array options{
    cli::Option{"--keys-file", "PATH", "the keys of the learner"},
    cli::Option{"--output", "FILE.pdf|DIR", "a PDF, or a folder of PNG files"},
};

StoryboardRequest parse(Args args) {
  StoryboardRequest request;
  const std::vector<std::string> positional =
      read_options(args, options, [&](const std::string& arg, const OptionValue& value) {
        if (arg == "--keys-file") {
          request.keys_file = value();
          if (request.keys_file->empty()) usage_error("--keys-file needs a PATH");
        } else if (arg == "--output") {
          request.output = value();
          if (request.output.empty()) usage_error("--output needs FILE.pdf or DIR");
        } else {
          return false;
        }
        return true;
      });
  // usage_error must not return, since the next line reads positional[0].
  if (positional.size() != 1) usage_error("give one COURSE_DIR");
  request.course_dir = positional[0];
  if (!is_course_dir(request.course_dir)) missing_path(request.course_dir);
  if (request.output.empty()) usage_error("give --output FILE.pdf or --output DIR");
  request.pdf = fs::path(request.output).extension() == ".pdf";
  return request;
}

// A folder of its own under $TMPDIR, removed with everything in it at the end.
class WorkFolder {
 public:
  WorkFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/course-storyboard-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable string, and `pattern`
    // holds the real name only afterwards. When it fails the constructor throws, and the
    // destructor does not run for a folder that was never made.
    if (!mkdtemp(pattern.data()))
      throw CommandError(exit_failure,
                         std::string("cannot make a work folder: ") + std::strerror(errno));
    path_ = pattern;
  }
  ~WorkFolder() {
    // A failed removal is ignored, because an exception leaving a destructor would end the
    // program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would remove the folder while the other object still uses it.
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::size_t count_files(const fs::path& folder) {
  std::error_code error;
  std::size_t count = 0;
  // A folder that cannot be opened gives an iterator already at its end, and so a count of 0.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    (void)entry;
    ++count;
  }
  return count;
}

// Starts `args` (args[0] the executable) and waits for it, with a progress
// line on stderr that counts the screens kept so far. Its exit status.
// `screens` null: no progress line.
int run_with_progress(const std::vector<std::string>& args, const fs::path* screens) {
  std::vector<char*> argv;
  // posix_spawn takes pointers to writable characters, which `args` cannot give. The copies are
  // complete before a pointer is taken and are not changed afterwards, so the pointers stay good
  // for the call. The list has to end in a null pointer.
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn returns the error number itself instead of setting errno, and it takes argv[0] as
  // a path without searching PATH. The child gets this process's environment.
  if (const int problem = posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ))
    throw CommandError(exit_failure, "cannot start " + args[0] + ": " + std::strerror(problem));
  const bool terminal = isatty(STDERR_FILENO);
  // The largest value is a count no folder reaches, so a first count of 0 still differs from it
  // and is shown.
  std::size_t shown = static_cast<std::size_t>(-1);
  for (;;) {
    int status = 0;
    // Comes before the count: once the child is known to have ended, the count below is final.
    // With WNOHANG the call returns 0 while the child runs, and the loop tries again after 100 ms.
    const pid_t done = waitpid(child, &status, WNOHANG);
    const std::size_t now = screens ? count_files(*screens) : 0;
    // On a terminal the line counts on; elsewhere it is written once.
    if (screens && now != shown && (terminal || done == child)) {
      std::cerr << (terminal ? "\r" : "") << "course storyboard: taking the course: " << now
                << " screens" << (terminal ? "" : "\n") << std::flush;
      shown = now;
    }
    if (done == child) {
      if (terminal && screens) std::cerr << '\n';
      // A child ended by a signal has no exit status of its own and counts as a plain failure.
      return WIFEXITED(status) ? WEXITSTATUS(status) : exit_failure;
    }
    if (done < 0 && errno != EINTR)
      throw CommandError(exit_failure,
                         std::string("cannot wait for the run: ") + std::strerror(errno));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string wait_name(int pause_mode) {
  // Only the low four bits choose the wait, so 18 reads as 2, "any key". Zero and values from 4 up
  // get the general wording.
  switch (pause_mode & 15) {
    case 1:
      return "Space";
    case 2:
      return "any key";
    case 3:
      return "Space or Q";
    default:
      return "the program's keys";
  }
}

// "course.toml:183 quiz · dialogue-review 2 · waits for Space or Q": the
// script line of the step, its id, the program that waits and its variant.
std::string caption(const platform::Session& session, const controller::CheckedScript& checked) {
  const controller::Progress place = controller::read_progress(session.block);
  std::string text;
  const std::size_t step = place.begun ? static_cast<std::size_t>(place.step) : 0;
  const std::size_t line = step < checked.step_lines.size() ? checked.step_lines[step] : 0;
  if (line > 0)
    text = "course.toml:" + std::to_string(line) + (place.id.empty() ? "" : " " + place.id);
  else
    text = "the course's own page";
  const std::string& program = session.last_program;
  text += " \xC2\xB7 " + (program.empty() ? std::string("course-controller") : program);
  const std::string variant = session.block.str(frame::cells::module_arg[1]);
  // module_arg[1] is taken as a variant only when a program other than the controller is waiting;
  // an empty one adds nothing.
  if (program != "course-controller" && !program.empty() && !variant.empty()) text += " " + variant;
  text += " \xC2\xB7 waits for " +
          wait_name(static_cast<int>(session.block.num(frame::cells::pause_mode)));
  return text;
}

// Serves for text and for attributes in double quotes. The input is walked once, so the "&" of an
// added entity is not escaped again: "a<b" becomes "a&lt;b". UTF-8 passes through unchanged, since
// none of its multi-byte parts equals one of these characters.
std::string html_escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

}  // namespace

// The same table that parse() reads by, so the two cannot differ.
const cli::Options storyboard_options = options;

int storyboard(Args args) {
  const StoryboardRequest request = parse(args);
  // The script is checked before a folder is made or a child started. The result is also needed
  // later, for the title and for the script lines in the captions.
  const controller::CheckedScript checked = checked_course(request.course_dir);
  const std::string title = platform::cp437_to_utf8(checked.course.title);
  // Has to outlive the child, the helper and the final copy. It goes when the function is left, by
  // return or by exception.
  const WorkFolder work;
  const fs::path screens = work.path() / "screens";
  fs::create_directories(screens);

  // This `course` itself (bin/ of an install; its programs and helpers are
  // in libexec/course/).
  std::error_code self_error;
  const fs::path self = fs::read_symlink("/proc/self/exe", self_error);
  if (self_error)
    throw CommandError(exit_failure, "cannot find this program: " + self_error.message());
  // Session, printer output and snapshots go into the work folder, so the run leaves none of them
  // in the course or the current folder.
  std::vector<std::string> run{self.string(),
                               "run",
                               request.course_dir,
                               "--session",
                               (work.path() / "storyboard.session").string(),
                               "--printer",
                               "file:" + (work.path() / "report.prn").string(),
                               "--snapshots",
                               screens.string()};
  if (request.keys_file) run.insert(run.end(), {"--keys-file", *request.keys_file});
  const int status = run_with_progress(run, &screens);
  // Running out of keys or a fault still leaves the screens shown up to then, so the storyboard
  // goes on with those. Other failures stop here.
  if (status != exit_ok && status != platform::exit_keys_ran_out && status != platform::exit_fault)
    throw CommandError(exit_failure, "the course did not run to its end (course run exit status " +
                                         std::to_string(status) + ")");

  std::vector<fs::path> kept;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(screens, error))
    kept.push_back(entry.path());
  // A directory is listed in no fixed order. The sort takes the order of the screens from the
  // snapshot names, so those names must sort as the course went.
  std::sort(kept.begin(), kept.end());
  if (kept.empty()) throw CommandError(exit_failure, "the course showed no screen to wait at");

  // For a PDF the pictures are only an intermediate step and vanish with the work folder;
  // otherwise they are the result.
  const fs::path pictures = request.pdf ? work.path() / "png" : fs::path(request.output);
  fs::create_directories(pictures, error);
  if (error)
    throw CommandError(exit_failure, "cannot make " + pictures.string() + ": " + error.message());
  std::string sheet;
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>" +
                     html_escaped(title) + "</title></head>\n<body>\n<h1>" + html_escaped(title) +
                     "</h1>\n";
  const bool terminal = isatty(STDERR_FILENO);
  for (std::size_t n = 0; n < kept.size(); ++n) {
    if (terminal)
      std::cerr << "\rcourse storyboard: laying out screen " << n + 1 << " of " << kept.size()
                << std::flush;
    const platform::Session session = load(kept[n]);
    // At least three digits, so n = 0 gives screen-001.png and n = 999 gives screen-1000.png. Even
    // a 20-digit number fits: 7 + 20 + 4 characters and the final zero make 32.
    char name[32] = {};
    std::snprintf(name, sizeof name, "screen-%03zu.png", n + 1);
    try {
      write_png(pictures / name, platform::render_screen(session.machine));
    } catch (const std::exception& problem) {
      throw CommandError(exit_failure,
                         "cannot write " + (pictures / name).string() + ": " + problem.what());
    }
    const std::string text = std::to_string(n + 1) + ". " + caption(session, checked);
    // One line a screen, the picture's path and its caption with a tab between them. Sheet and
    // page are both built, but only the one the request needs is written.
    sheet += (pictures / name).string() + "\t" + text + "\n";
    html += "<figure><img src=\"" + std::string(name) + "\" alt=\"screen " + std::to_string(n + 1) +
            "\"><figcaption>" + html_escaped(text) + "</figcaption></figure>\n";
  }
  if (terminal) std::cerr << '\n';
  html += "</body>\n</html>\n";
  if (status == platform::exit_fault)
    std::cerr << "course storyboard: a program faulted; the storyboard ends at its screen\n";

  try {
    if (!request.pdf) {
      // The page refers to the pictures by bare file name, so it has to lie in the same folder.
      authoring::write_output_file(pictures / "index.html", html);
      std::cerr << "course storyboard: " << kept.size() << " screens in " << request.output << '\n';
      return exit_ok;
    }
    authoring::write_output_file(work.path() / "sheet.txt", sheet);
  } catch (const std::exception& problem) {
    throw CommandError(exit_failure, problem.what());
  }
  const fs::path pdf = work.path() / "storyboard.pdf";
  // The helper writes into the work folder and the output is touched only after it succeeds, so a
  // failed layout leaves an earlier PDF as it was. The null pointer turns off the screen count,
  // which belongs to the course run.
  const int laid = run_with_progress({(own_program_directory() / "course-contact-sheet").string(),
                                      pdf.string(), title, (work.path() / "sheet.txt").string()},
                                     nullptr);
  if (laid != 0) throw CommandError(exit_failure, "the contact sheet could not be made");
  try {
    // Reads at most 1 GiB, 2 to the 30th bytes.
    authoring::write_output_file(request.output,
                                 authoring::read_input_file(pdf, std::size_t{1} << 30));
  } catch (const std::exception& problem) {
    throw CommandError(exit_failure, problem.what());
  }
  std::cerr << "course storyboard: " << kept.size() << " screens in " << request.output << '\n';
  return exit_ok;
}

}  // namespace tools

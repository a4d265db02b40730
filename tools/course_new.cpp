// course new COURSE_DIR: a starter course that checks and plays.
#include <iostream>

#include "course/files.h"
#include "course/palette.h"
#include "course/picture_png.h"
#include "tools/commands.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// The names used here must agree with the other starter files: the labels points, points_end and
// closing with starter_lesson, and VEKO.SCR with the picture course_new writes. lesson.txt is not
// among the files written; it is built from lesson.src. The text starts right after the opening
// bracket, so the file has no blank first line.
constexpr std::string_view starter_script =
    R"(# The course script of a new course: what the learner sees, step by step.
# Reference: docs/course-script.md (every key), courses/README.md (writing
# a course, the lesson layout of every program). The lesson texts are in
# lesson.src, the pictures in pictures/ as PNG files.
#
#   course check .                    every check, with file:line for each problem
#   course run . --keys-file course.keys
#                                     the course headless, with the keys of course.keys
#   course play .                     the course in a terminal or a window
#   course storyboard . --keys-file course.keys --output storyboard.pdf
#                                     every screen a learner waits at, on paper
#   course build . --output DIR       the built course, for shipping
title = "My First Course"
lesson = "lesson.txt"         # built from lesson.src: course run needs no build
lesson_source = "lesson.src"
pictures = "pictures"
printer = "pdf"

# A page of the controller's own: lines of text, then a wait.
[[step]]
page = [
  "Welcome to your first course.",
  "",
  "This page comes from course.toml. Edit it, add steps, and run course check after every change.",
]
prompt = "Press SPACE to begin, Q to stop"
wait = "space-or-quit"

# A lesson program: picture-text-page shows the records of lesson.src from
# the label [points] to [points_end] on the graphics screen, with the
# picture VEKO.SCR (from pictures/VEKO.SCR.png) for every "*".
[[step]]
run = "picture-text-page"
variant = 2
args = { 2 = 3, 3 = 3 }
first = "points"
last = "points_end"
exit_wait = "space"
exit_prompt = "Press SPACE to go on"

# A page from the lesson text, folded into the width of the screen.
[[step]]
page = "closing"
fold = true
prompt = "Press SPACE to finish"

[[step]]
end = true
)";

// A label names the record after it, so [points_end] stands before the last bullet and the run
// from points to points_end still shows that bullet. Keep every record within 40 characters, or
// the new course fails its own check.
constexpr std::string_view starter_lesson =
    R"(# The lesson texts of the course: one record a line, at most 40
# characters. A [label] names the record that follows it; course.toml
# refers to the labels. Reference: courses/README.md ("The lesson source").
[points]
 THREE THINGS A GOOD CALL DOES

* It greets the customer by name.

* It asks before it tells.
[points_end]
* It ends with one agreed next step.
[closing]
That is the whole course. Add a program
from courses/README.md, a question for
the learner's scenario, or a branch, and
take the course again.
>
)";

// One key answers each wait of the starter course, four in all. A step with a wait added to
// starter_script needs its key here at the matching place, or the headless run falls out of step.
constexpr std::string_view starter_keys = R"(# The keys of a learner who takes the whole course, for
#   course run . --keys-file course.keys
# Key notation as for --keys; line ends are not keys.
# The title page, the welcome page, the three points, the closing page.
<Space>
<Space>
<Space>
<Space>
)";

// The bullet picture-text-page draws for every "*": a square in colour 3.
std::string bullet_png() {
  authoring::ColourPicture picture;
  picture.width = 8;
  picture.height = 8;
  // 64 is 8 by 8, one colour number for each pixel, row after row. It must change together with
  // the width and height.
  picture.pixels.assign(64, 0);
  // Rows and columns 2 to 5 are filled, a square of 4 by 4 with a margin of 2 on every side. Its
  // first pixel is index 2 * 8 + 2 = 18, its last 5 * 8 + 5 = 45.
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x) picture.pixels[static_cast<std::size_t>(y * 8 + x)] = 3;
  return authoring::png_from_picture(picture, authoring::screen_palette(1, 0));
}

}  // namespace

int course_new(Args given) {
  const std::vector<std::string> args = read_words(given);
  if (args.size() != 1) usage_error(args.empty() ? "give COURSE_DIR" : "give one COURSE_DIR");
  const fs::path dir = args[0];
  std::error_code error;
  // An existing path passes only as an empty folder. is_directory has to be asked too, because
  // is_empty is also true for a regular file of no bytes. Nothing has been created up to here, as
  // the message says.
  if (fs::exists(dir, error) && !(fs::is_directory(dir, error) && fs::is_empty(dir, error)))
    throw CommandError(exit_failure, dir.string() +
                                         " is there and not an empty folder: a new course goes "
                                         "into a new or empty folder, and nothing was written");
  // Makes the course folder, any missing parents and pictures in one call; the files below need
  // both folders.
  fs::create_directories(dir / "pictures", error);
  if (error)
    throw CommandError(exit_failure, "cannot make " + dir.string() + ": " + error.message());
  // An exception from the writer or from the making of the PNG becomes a CommandError with the
  // same text, so the command ends with exit_failure.
  try {
    authoring::write_output_file(dir / "course.toml", starter_script);
    authoring::write_output_file(dir / "lesson.src", starter_lesson);
    authoring::write_output_file(dir / "course.keys", starter_keys);
    authoring::write_output_file(dir / "pictures" / "VEKO.SCR.png", bullet_png());
  } catch (const std::exception& problem) {
    throw CommandError(exit_failure, problem.what());
  }
  // Printed only once all four files are written.
  std::cout << "A new course in " << dir.string() << ": course.toml, lesson.src, course.keys, "
            << "pictures/VEKO.SCR.png.\nTry: course check " << dir.string() << "\n     course run "
            << dir.string() << " --keys-file " << (dir / "course.keys").string() << '\n';
  return exit_ok;
}

}  // namespace tools

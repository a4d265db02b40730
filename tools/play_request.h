// The play request: the command line of `course play` and its help text.
// `course` reads and checks it before it hands the run to the front end's own
// executable, which reads the same command line again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/command.h"
#include "tools/course_dir.h"

namespace tools {

extern const std::string_view help_play_session;

enum class Display { terminal, window, stream };
// The name of a display on the command line ("terminal", "window", "stream").
const char* display_name(Display display);

struct PlayRequest {
  std::string file;
  std::string program;
  std::optional<Display> display;
  std::string tunes = "bell";
  std::string pixels = "auto";
  std::string symbols = "auto";
  std::string forty = "auto";
  int scale = 2;
  std::string capture;
  // The folder the programs start from: this course's own unless
  // --programs names one.
  std::string programs;
  // --keys-file: its keys, which `course` puts in the session before the
  // front end starts (play_args leaves them out).
  std::optional<std::string> keys;
  // Taking a course: `file` is the learner's session of this course folder
  // and `program` is course-controller.
  std::optional<std::string> course_dir;
  CourseOptions course;
};

// Reads the command line of `course play` (a usage error when it is wrong).
PlayRequest parse_play(Args args);
// The command line that gives `request` again, every option spelt out.
std::vector<std::string> play_args(const PlayRequest& request);

}  // namespace tools

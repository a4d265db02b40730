// A course as the controller drives it: the script checked and resolved
// (labels to record numbers, pictures read, cell names to places, branch
// targets to step numbers), kept in a small file beside the session so that a
// controller start reads no script. Texts are code page 437.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace controller {

// The kinds of wait of the pause protocol (the low 4 bits of pause_mode).
enum class Wait : std::uint8_t { none = 0, space = 1, any = 2, space_or_quit = 3 };

enum class Screen : std::uint8_t { text80, text40, graphics };

struct Place {
  int x = 0;
  int y = 0;
};

struct Page {
  Screen screen = Screen::text80;
  int colour = 7;
  int background = 0;
  int row = 2;
  std::vector<std::string> lines;  // placeholders are filled when the page is shown
  std::string prompt;
  Wait wait = Wait::space;
  int face = 0;  // 1 or 2: the face slot drawn; 0 none
  Place face_at{8, 8};
  std::vector<std::uint8_t> picture;  // a picture buffer; empty for none
  Place picture_at{8, 8};
};

inline constexpr int module_args = 31;   // module_arg 0..30
inline constexpr int prompt_slots = 10;  // prompt_list 0..9
inline constexpr int colour_slots = 16;  // colour_table 0..15

struct Run {
  std::string program;
  std::array<std::string, module_args> args{};  // element 0 is never set
  int first_record = 0;
  int last_record = 0;
  std::array<std::string, prompt_slots> prompt_list{};
  int prompt_index = 1;
  std::array<int, colour_slots> colour_table{};
  bool colour_override = false;
  int exit_pause_mode = 0;
  int pause_mode_add = 0;
  std::string exit_prompt;
  bool has_shared_picture = false;
  std::vector<std::uint8_t> shared_picture;
  bool start_pause = true;  // the program performs the controller's wait at its start
};

enum class CellType : std::uint8_t { number, string };
enum class Compare : std::uint8_t { always, equals, not_equals, at_least, below };

struct Branch {
  Compare compare = Compare::always;
  CellType type = CellType::number;
  std::size_t at = 0;  // absolute offset of the tested cell in the block image
  double number = 0;
  std::string text;
  int target = 0;  // step number
};

struct Question {
  int cell = 1;  // scenario_1 .. scenario_9
  std::string ask;
  std::string fallback;  // taken for an empty answer
  int length = 30;
  std::vector<std::string> choices;
  bool fold = false;  // a-z typed count as A-Z
};

enum class StepKind : std::uint8_t { page, questions, run, branch, end };

struct Step {
  StepKind kind = StepKind::end;
  std::string id;
  std::vector<std::pair<int, std::string>> subst;  // presets set when the step begins
  std::vector<std::pair<int, double>> status;
  Page page;
  Run run;
  Branch branch;
};

struct Course {
  std::string title;
  std::string lesson;     // absolute path of the lesson file
  std::string image_dir;  // absolute, with a trailing '/'
  std::string questions_heading;
  std::vector<Question> questions;
  std::vector<Step> steps;  // title page, questions, scenario-setup, then the script's steps
  // What the learner is given, hashed: everything above but the two paths,
  // the lesson file's records and every picture the course shows. A place in
  // a learner's session is kept for this course only; where the folder lies
  // does not count.
  std::uint64_t identity = 0;
  // The identity that earlier builds gave this course from its place on the
  // disk: a learner who began under it keeps the place.
  std::uint64_t former_identity = 0;
};

// The compiled file. decode_course throws CourseFileError on a file that is
// not one, cut short or damaged.
std::string encode_course(const Course& course);
Course decode_course(std::string_view bytes, const std::string& origin);

class CourseFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A hash of bytes (64-bit FNV-1a): the identities of a course, and the
// checksum of the compiled files of earlier builds.
std::uint64_t course_hash(std::string_view encoded);

// The picture files a course shows, by name, as read.
using CoursePictures = std::map<std::string, std::string, std::less<>>;

// Fills course.identity and course.former_identity from the course, the
// records of its lesson file and its pictures.
void identify_course(Course& course, std::span<const std::string> records,
                     const CoursePictures& pictures);

}  // namespace controller

// The layout checks of `course check`: where a lesson program will cut a
// line, run text past its pane or over another element of its screen, or stop
// with a fault, for the records one program run reads. Each warning names the
// lesson source line of the record it is about (or the script line of the run
// when the course has no lesson source).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace authoring {

struct LayoutWarning {
  std::string file;
  std::size_t line = 0;
  std::string text;

  bool operator==(const LayoutWarning&) const = default;
};

// The lesson text as the programs read it.
struct LessonRecords {
  std::string file;                  // the lesson source; the lesson file without one
  std::vector<std::string> records;  // record n is records[n - 1]: 40 code page 437 bytes
  std::vector<std::size_t> lines;    // the source line of record n; empty without a source
};

inline constexpr int layout_module_args = 31;  // module_arg 0..30

// One run of a lesson program, as the controller starts it.
struct LayoutRun {
  std::string program;
  std::array<std::string, layout_module_args> args{};  // module_arg; element 0 unused
  int first_record = 0;
  int last_record = 0;
  // The size in pixels of the shared_picture the run draws; 0 without one.
  int shared_picture_width = 0;
  int shared_picture_height = 0;
  // picture-set-page: the size in pixels of each of its four pictures, in
  // the order it draws them; 0 where it is not known.
  std::array<int, 4> set_picture_widths{};
  std::array<int, 4> set_picture_heights{};
  std::string script_file;  // where the run stands in the course script
  std::size_t script_line = 0;
};

// For each subst element, the length of the longest text it can hold when
// the run starts. Placeholders are filled with texts that long, so a block
// that fits with them fits whatever the learner typed.
using SubstLengths = std::array<std::size_t, 31>;

std::vector<LayoutWarning> check_layout(const LayoutRun& run, const LessonRecords& lesson,
                                        const SubstLengths& subst);

}  // namespace authoring

// The loader of the course script: one pass over course.toml that checks
// each section and compiles it into the course, shared by the files that
// read the script's sections (script.cpp, script_questions.cpp,
// script_steps.cpp, script_pages.cpp, script_pictures.cpp, script_runs.cpp,
// script_branches.cpp). Internal to the course library.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <sstream>

#include "course/files.h"
#include "course/lesson_info.h"
#include "course/page_text.h"
#include "course/picture_png.h"
#include "course/programs.h"
#include "course/progress.h"
#include "course/script.h"
#include "course/script_reader.h"
#include "frame/block.h"
#include "platform/cp437.h"
#include "platform/file_read.h"

namespace controller::script_loading {

namespace fs = std::filesystem;

constexpr std::array<int, colour_slots> default_colours{1, 0, 11, 0,  0, 0,  14, 0,
                                                        0, 0, 0,  12, 0, 10, 15, 1};
constexpr std::string_view default_title_prompt = "Press SPACE to begin, Q to stop";
constexpr std::string_view default_page_prompt = "Press SPACE to continue";
// Picture files are read whole; none of the screens holds more.
constexpr std::size_t max_picture_bytes = 16004;
// No course script comes near this; a larger file is refused unread.
constexpr std::size_t max_script_bytes = 4 * 1024 * 1024;
// A PNG that stands in for a picture file is refused past this size unread.
constexpr std::size_t max_png_bytes = 16 * 1024 * 1024;

inline std::string in_quotes(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

inline bool is_name(std::string_view id) {
  return !id.empty() && id.size() <= max_id_length && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

inline std::string trim_end(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

inline std::optional<Wait> wait_named(std::string_view name) {
  if (name == "none") return Wait::none;
  if (name == "space") return Wait::space;
  if (name == "any") return Wait::any;
  if (name == "space-or-quit") return Wait::space_or_quit;
  return std::nullopt;
}

class Loader {
 public:
  Loader(const fs::path& dir, BuiltFiles built, CheckedScript& out,
         const fs::path& lesson_index = {})
      : dir_(dir),
        built_(built),
        lesson_index_(lesson_index),
        out_(out),
        reader_((dir / "course.toml").string(), out.problems) {
    out_.script_file = reader_.file();
  }

  void load();

 private:
  // --- The course as a whole --------------------------------------------

  void top_level(const toml::table& script);

  void read_colours(const toml::table& table, std::array<int, colour_slots>& colours);

  void read_prompts(const toml::table& table, std::array<std::string, prompt_slots>& prompts);

  bool lesson(const toml::table& script);

  // What makes the course passed: a number result a step names, and the
  // values that pass.
  void passing(const toml::table& script);
  void scoring(const toml::table& script);
  // The one test of equals, at_least or at_most in `table`; false (and a
  // problem) when there is not exactly one.
  bool one_test(const toml::table& table, std::string_view key, Passing& rule);

  // --- The scenario questions --------------------------------------------

  void questions(const toml::table& script);

  // --- The steps -----------------------------------------------------------

  void steps(const toml::table& script, bool lesson_ok);

  void add(Step step, std::size_t line);

  // The cells a step names as the learner's results.
  std::vector<Result> results(const toml::table& table);
  // A result given as a table: { cell = NAME, label = TEXT, values = { "1" = TEXT } }.
  std::optional<Result> labelled_result(const toml::table& entry);
  std::optional<Result> result_cell(const toml::node& node, const std::string& name);
  // What a trainer reads for a step: its title, else its id, else what it is.
  std::string step_title(const toml::table& table, const Step& step);
  static std::string step_kind_name(const Step& step);

  Step step(const toml::table& table);

  // --- Pages ----------------------------------------------------------------

  void read_page(const toml::table& table, Page& page, std::string_view default_prompt);

  // fold = true: the records of a text block joined into paragraphs (a
  // blank record ends one and stays a blank line), which the page folds
  // into its width.
  static std::vector<std::string> paragraphs(const std::vector<std::string>& records);
  // The text block a label starts: up to the next ">" record.
  std::vector<std::string> block_text(const toml::node& at, const std::string& label);

  // --- Records ---------------------------------------------------------------

  std::optional<std::size_t> record_of(const toml::node& node, const std::string& label);

  // A record given by label or number; `before` takes the record before it.
  std::optional<int> record(const toml::table& table, std::string_view key, bool before = false);

  // --- Pictures ----------------------------------------------------------

  std::optional<std::vector<std::uint8_t>> read_picture(std::size_t line, const std::string& name,
                                                        std::size_t capacity,
                                                        const std::string& buffer);
  std::optional<std::vector<std::uint8_t>> load_picture(std::size_t line, const std::string& name,
                                                        std::size_t capacity,
                                                        const std::string& buffer);

  // The PNG a build converts into the picture file NAME: the one that
  // picture-names.txt names for it ("PNG PICTURE" lines), NAME.png, or
  // STEM.png for STEM.scr.
  std::optional<fs::path> picture_source(const std::string& name) const;
  // Notes the size of a picture the checks read, for the layout warnings.
  std::optional<std::vector<std::uint8_t>> sized(const std::string& name,
                                                 std::optional<std::vector<std::uint8_t>> bytes);
  // A warning naming the colours of a PNG that were mapped away.
  void warn_mapped(std::size_t line, const fs::path& png,
                   const std::vector<authoring::MappedColour>& mapped);
  // Notes a picture file whose PNG stands in for it (once a file).
  void note_source(const fs::path& built, const fs::path& source, bool stale);

  // The picture file that `course picture convert PNG FILE` makes, checked
  // against the buffer as the file would be.
  std::optional<std::vector<std::uint8_t>> picture_from_source(std::size_t line,
                                                               const fs::path& png,
                                                               std::size_t capacity,
                                                               const std::string& buffer);

  // --- Program runs --------------------------------------------------------

  Run base_run(std::string_view program) const;

  void read_run(const toml::table& table, Run& run);

  void text_entry_fields(const toml::table& table, Run& run);

  // What each program makes of its arguments, and the pictures it loads.
  void program_checks(const toml::table& table, const std::string& who, const std::string& variant,
                      const Run& run);

  static std::string join(std::span<const std::string_view> names);

  // --- Branches ------------------------------------------------------------

  void read_branch(const toml::table& table, Branch& branch);

  // A cell by its name in the block's layout: name or name[i].
  static std::optional<std::pair<std::size_t, CellType>> cell_place(std::string_view name);

  fs::path dir_;
  BuiltFiles built_ = BuiltFiles::required;
  fs::path lesson_index_;  // where a lesson source's labels are kept between runs ("": not kept)
  CheckedScript& out_;
  ScriptReader reader_;
  fs::path pictures_;
  bool lesson_ok_ = false;
  std::array<int, colour_slots> colours_{};
  bool override_ = false;
  std::array<std::string, prompt_slots> prompts_{};
  int prompt_index_ = 1;
  std::map<std::string, int, std::less<>> ids_;
  std::vector<std::size_t> question_lines_;
  // Every picture the course shows, by name, as the learner is given it: part of its identity.
  CoursePictures pictures_read_;
};

}  // namespace controller::script_loading

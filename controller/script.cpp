/*
 * Turns a course folder's course.toml into a CheckedScript: the course with its steps, the lesson,
 * and the problems found, with their lines. The order of reading matters: course-wide defaults
 * come first, then the lesson, the questions and the steps, since steps copy the defaults and look
 * labels up in the lesson. Most mistakes are reported while reading goes on, so one load can name
 * many. Step numbers are given out before the script's steps are read, which lets a branch name a
 * later step. The problems are sorted last.
 */
#include "controller/script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <sstream>

#include "controller/lesson_info.h"
#include "controller/pages.h"
#include "controller/programs.h"
#include "controller/progress.h"
#include "controller/script_reader.h"
#include "frame/block.h"
#include "platform/cp437.h"
#include "platform/file_read.h"
#include "tools/authoring/files.h"
#include "tools/authoring/picture_png.h"

namespace controller {

namespace {

namespace fs = std::filesystem;

// Indexed by colour_table slot. The course's colour_table replaces single slots, and a run step's
// own table replaces them again for that run.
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

std::string in_quotes(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// The ranges are written out rather than left to the locale, so a letter with an accent is refused
// everywhere. An empty id is no name either.
bool is_name(std::string_view id) {
  return !id.empty() && id.size() <= max_id_length && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

// Takes off spaces alone, not tabs; a line of nothing but spaces becomes empty.
std::string trim_end(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Serves both a page's wait and a run's exit_wait. An unknown name gives nullopt, so that each
// caller can word its own message.
std::optional<Wait> wait_named(std::string_view name) {
  if (name == "none") return Wait::none;
  if (name == "space") return Wait::space;
  if (name == "any") return Wait::any;
  if (name == "space-or-quit") return Wait::space_or_quit;
  return std::nullopt;
}

// One object serves one load. It writes straight into the CheckedScript it is given, which must
// outlive it, and keeps the course's defaults and the step ids between the sections it reads.
class Loader {
 public:
  Loader(const fs::path& dir, BuiltFiles built, CheckedScript& out)
      : dir_(dir), built_(built), out_(out), reader_((dir / "course.toml").string(), out.problems) {
    out_.script_file = reader_.file();
  }

  // A script that cannot be read or parsed ends the load after one problem, as there is no table
  // to go on with. After that a failed section does not stop the next: without a lesson the steps
  // are still checked, only not against its records.
  void load() {
    toml::table script;
    const fs::path file = dir_ / "course.toml";
    std::string text;
    try {
      text = platform::read_regular_file(file, max_script_bytes);
    } catch (const platform::FileReadError& problem) {
      reader_.fail(0, problem.kind() == platform::FileReadError::Kind::missing
                          ? "no course script here: a course folder holds course.toml"
                          : problem.reason());
      return;
    }
    try {
      script = toml::parse(text, file.string());
    } catch (const toml::parse_error& problem) {
      reader_.fail(problem.source().begin.line, std::string(problem.description()));
      return;
    } catch (const std::exception& problem) {
      reader_.fail(0, problem.what());
      return;
    }
    // A new top-level key has to be added to this list as well as to the code that reads it.
    reader_.only(
        script,
        {"title", "lesson", "lesson_source", "pictures", "printer", "prompt_list", "prompt_index",
         "colour_table", "colour_override", "questions_heading", "title_page", "question", "step"},
        "the course script");
    top_level(script);
    const bool lesson_ok = lesson(script);
    questions(script);
    steps(script, lesson_ok);
  }

 private:
  // --- The course as a whole --------------------------------------------

  void top_level(const toml::table& script) {
    Course& course = out_.course;
    // A title that is present but unusable also yields no value. Asking contains keeps the "has no
    // title" message for a key that is really absent.
    if (const auto title = reader_.text(script, "title", 78)) {
      course.title = *title;
      if (title->empty()) reader_.fail(key_line(script, "title"), "title is empty");
    } else if (!script.contains("title")) {
      reader_.fail(1, "the course script has no title");
    }
    course.questions_heading =
        reader_.text(script, "questions_heading", 78).value_or("Your sales call");
    if (const auto printer = reader_.text(script, "printer")) {
      const std::string& p = *printer;
      // A path must follow the colon: for "pdf:" the test is 4 < 4 and fails, for "pdf:a.pdf" it
      // is 4 < 9 and passes. "lp:" likewise needs at least one character more. A refused value
      // leaves out_.printer as it was.
      if (p == "pdf" || p == "file" || p == "lp" ||
          ((p.starts_with("pdf:") || p.starts_with("file:")) && p.find(':') + 1 < p.size()) ||
          (p.starts_with("lp:") && p.size() > 3))
        out_.printer = p;
      else
        reader_.fail(
            key_line(script, "printer"),
            "printer takes pdf, file, pdf:PATH, file:PATH, lp or lp:PRINTER, not " + in_quotes(p));
    }
    const fs::path pictures = reader_.text(script, "pictures").value_or("pictures");
    pictures_ = dir_ / pictures;
    std::error_code error;
    // A missing folder is reported only when the script names it, so a course without pictures
    // does not need the default one.
    if (script.contains("pictures") && !fs::is_directory(pictures_, error))
      reader_.fail(key_line(script, "pictures"),
                   "the picture folder " + pictures_.string() + " is not there");
    // Code page 437 has 256 characters, so a folder name may hold one it lacks. Whatever is thrown
    // while the path is made becomes a problem of the pictures key and does not end the load.
    try {
      course.image_dir =
          platform::utf8_to_cp437(fs::absolute(pictures_).lexically_normal().string());
      // lexically_normal keeps a slash the script wrote, as in "art/", so one is added only where
      // it is missing.
      if (!course.image_dir.ends_with('/')) course.image_dir += '/';
    } catch (const std::exception& problem) {
      reader_.fail(key_line(script, "pictures"),
                   "the picture folder's path: " + std::string(problem.what()));
    }

    // Must be filled before any run is built, because base_run copies these members as they stand
    // at that moment.
    colours_ = default_colours;
    read_colours(script, colours_);
    override_ = reader_.boolean(script, "colour_override").value_or(false);
    read_prompts(script, prompts_);
    prompt_index_ = static_cast<int>(reader_.integer(script, "prompt_index", 0, 9).value_or(1));
  }

  // Touches only the slots the table names. The same call therefore lays the course's colours over
  // the defaults and a run's colours over the course's.
  void read_colours(const toml::table& table, std::array<int, colour_slots>& colours) {
    for (const auto& [k, node] : reader_.numbered(table, "colour_table", 0, colour_slots - 1))
      if (const auto colour =
              reader_.integer(*node, "colour_table[" + std::to_string(k) + "]", 0, 31))
        colours[static_cast<std::size_t>(k)] = static_cast<int>(*colour);
  }

  // Works as read_colours does: slots not named keep their text. A slot given as an empty text is
  // emptied, which is how a run can drop one of the course's prompts.
  void read_prompts(const toml::table& table, std::array<std::string, prompt_slots>& prompts) {
    for (const auto& [n, node] : reader_.numbered(table, "prompt_list", 0, prompt_slots - 1))
      if (const auto prompt = reader_.text(*node, "prompt_list[" + std::to_string(n) + "]", 38))
        prompts[static_cast<std::size_t>(n)] = *prompt;
  }

  // False means that there are no records to check against. steps passes that on through
  // lesson_ok_, so that one bad lesson file is not followed by a complaint for each label.
  bool lesson(const toml::table& script) {
    const auto name = reader_.text(script, "lesson");
    if (!name) {
      if (!script.contains("lesson"))
        reader_.fail(1, "the course script names no lesson file (lesson = \"lesson.txt\")");
      return false;
    }
    const auto source = reader_.text(script, "lesson_source");
    if (!read_lesson(dir_, *name, key_line(script, "lesson"), source,
                     key_line(script, "lesson_source"), built_, reader_, out_.lesson))
      return false;
    // The lesson has been read by now, so a failure to work out its full path is reported but the
    // records still count as usable.
    try {
      out_.course.lesson = fs::absolute(dir_ / *name).lexically_normal().string();
    } catch (const std::exception& problem) {
      reader_.fail(key_line(script, "lesson"), problem.what());
    }
    return true;
  }

  // --- The scenario questions --------------------------------------------

  void questions(const toml::table& script) {
    const toml::array* list = reader_.array(script, "question");
    if (!list) return;
    // Indexed by the digit of the cell, 1 to 9, to catch a cell asked for twice; slot 0 stays
    // unused.
    std::array<bool, 10> asked{};
    std::size_t longest = 0;
    for (const toml::node& node : *list) {
      const toml::table* q = node.as_table();
      if (!q) {
        reader_.fail(node, "question takes tables ([[question]])");
        continue;
      }
      reader_.only(*q, {"cell", "ask", "default", "length", "choices"}, "a question");
      Question question;
      const std::size_t line = ScriptReader::line_of(*q);
      if (const auto cell = reader_.text(*q, "cell")) {
        int j = 0;
        // The size is tested before index 9 is looked at. "scenario_7" has ten characters with the
        // digit at index 9, so j becomes 7; "scenario_0" and "scenario_12" leave j at 0 and are
        // refused.
        if (cell->size() == 10 && cell->starts_with("scenario_") && (*cell)[9] >= '1' &&
            (*cell)[9] <= '9')
          j = (*cell)[9] - '0';
        if (j == 0)
          reader_.fail(key_line(*q, "cell"),
                       "cell takes scenario_1 to scenario_9, not " + in_quotes(*cell));
        else if (asked[static_cast<std::size_t>(j)])
          reader_.fail(key_line(*q, "cell"), *cell + " is asked twice");
        else
          asked[static_cast<std::size_t>(j)] = true;
        // A refused name still gets a valid cell number, so the question can be kept and the rest
        // of its keys checked.
        question.cell = j == 0 ? 1 : j;
      } else if (!q->contains("cell")) {
        reader_.fail(line, "a question needs a cell (scenario_1 to scenario_9)");
      }
      if (const auto ask = reader_.text(*q, "ask", 40)) {
        question.ask = *ask;
        if (ask->empty()) reader_.fail(key_line(*q, "ask"), "ask is empty");
      } else if (!q->contains("ask")) {
        reader_.fail(line, "a question needs the text to ask (ask = \"...\")");
      }
      // Read before the default and the choices, because the field's length is also the longest
      // text allowed for them.
      question.length = static_cast<int>(reader_.integer(*q, "length", 1, 40).value_or(30));
      const std::size_t length = static_cast<std::size_t>(question.length);
      question.fallback = reader_.text(*q, "default", length).value_or("");
      if (const toml::array* choices = reader_.array(*q, "choices")) {
        for (const toml::node& choice : *choices)
          if (const auto text = reader_.text(choice, "a choice", length)) {
            if (text->empty())
              reader_.fail(choice, "a choice is empty");
            else
              question.choices.push_back(*text);
          }
        if (choices->empty()) reader_.fail(*choices, "choices is empty");
        // True when no choice holds a small letter a to z: YES and NO set it, while a single "Yes"
        // among them clears it.
        question.fold = std::none_of(
            question.choices.begin(), question.choices.end(), [](const std::string& c) {
              return std::any_of(c.begin(), c.end(),
                                 [](char ch) { return ch >= 'a' && ch <= 'z'; });
            });
        // The comparison is exact, capitals included, so the default "yes" does not match the
        // choice "YES". An absent or empty default is allowed beside choices.
        if (!question.fallback.empty() &&
            std::find(question.choices.begin(), question.choices.end(), question.fallback) ==
                question.choices.end())
          reader_.fail(key_line(*q, "default"), "the default " + in_quotes(question.fallback) +
                                                    " is not one of the choices");
      }
      longest = std::max(longest, question.ask.size());
      out_.course.questions.push_back(std::move(question));
      question_lines_.push_back(line);
    }
    // The answer fields share one left edge, set by the longest question, so this check has to
    // wait until all are read. With a longest question of 40, a length of 34 ends at 3 + 40 + 2 +
    // 34 - 1 = 78 and fits; a length of 37 ends at 81 and is refused.
    for (std::size_t i = 0; i < out_.course.questions.size(); ++i) {
      const int end = 3 + static_cast<int>(longest) + 2 + out_.course.questions[i].length - 1;
      if (end > 80)
        reader_.fail(question_lines_[i], "the answer field runs to column " + std::to_string(end) +
                                             " of an 80-column screen; shorten the question or "
                                             "the length");
    }
  }

  // --- The steps -----------------------------------------------------------

  void steps(const toml::table& script, bool lesson_ok) {
    // record and record_of consult this flag, so it is set before the first step is read.
    lesson_ok_ = lesson_ok;
    Course& course = out_.course;
    const toml::array* list = reader_.array(script, "step");
    if (!list || list->empty()) {
      reader_.fail(list ? ScriptReader::line_of(*list) : 1, "the course has no steps ([[step]])");
      return;
    }
    // The controller's own steps come first.
    Step title;
    title.kind = StepKind::page;
    title.page.row = 10;
    // Centres the title in 78 columns by putting spaces in front: a title of 20 characters gets
    // (78 - 20) / 2 = 29 of them, one of 78 gets none. max keeps the count from going below zero.
    title.page.lines.push_back(
        std::string(static_cast<std::size_t>(
                        std::max<int>(0, (78 - static_cast<int>(course.title.size())) / 2)),
                    ' ') +
        course.title);
    title.page.prompt = default_title_prompt;
    title.page.wait = Wait::space_or_quit;
    if (const toml::table* page = reader_.table(script, "title_page")) {
      reader_.only(*page,
                   {"page", "screen", "colour", "background", "row", "prompt", "wait", "face",
                    "face_at", "picture", "picture_at"},
                   "the title page");
      // A title_page replaces the built-in one altogether, centred title included, so it has to
      // bring its own lines. The wait is set again because Page{} resets it and read_page changes
      // it only when the script gives one.
      title.page = Page{};
      title.page.wait = Wait::space_or_quit;
      read_page(*page, title.page, default_title_prompt);
    }
    add(std::move(title), 0);
    out_.step_titles.back() = "Title page";
    // This step exists only when there are questions, so two or three steps of the controller's
    // own precede those of the script.
    if (!course.questions.empty()) {
      Step ask;
      ask.kind = StepKind::questions;
      add(std::move(ask), 0);
    }
    Step setup;
    setup.kind = StepKind::run;
    setup.run = base_run("scenario-setup");
    setup.run.start_pause = false;
    add(std::move(setup), 0);

    // Ids first: a branch may jump forward.
    const int base = static_cast<int>(course.steps.size());
    // Holds the entries that really are tables, in order. Ids are numbered by its size and the
    // second loop adds one step for each, so a bad entry shifts no number. With questions, base is
    // 3: the first [[step]] becomes step 3 and the fifth step 7.
    std::vector<const toml::table*> tables;
    for (const toml::node& node : *list) {
      const toml::table* table = node.as_table();
      if (!table) {
        reader_.fail(node, "step takes tables ([[step]])");
        continue;
      }
      // A step may go without an id. One that is not a valid name is not entered in ids_, so a
      // goto to it is reported too; of two equal ids the first keeps its place.
      if (const auto id = reader_.text(*table, "id")) {
        if (!is_name(*id))
          reader_.fail(key_line(*table, "id"),
                       "the step id " + in_quotes(*id) +
                           " is not a name of 1 to 40 letters, digits, \"_\", \"-\" and \".\"");
        else if (!ids_.emplace(*id, base + static_cast<int>(tables.size())).second)
          reader_.fail(key_line(*table, "id"), "a second step with the id " + in_quotes(*id));
      }
      tables.push_back(table);
    }
    for (const toml::table* table : tables) {
      add(step(*table), ScriptReader::line_of(*table));
      // add has just made empty places at the end of each list, so back() is this step's own
      // entry.
      out_.step_results.back() = results(*table);
      out_.step_titles.back() = step_title(*table, out_.course.steps.back());
    }
  }

  void add(Step step, std::size_t line) {
    // Has to come before the move below, which may leave step without its program name.
    out_.step_titles.push_back(step_kind_name(step));
    out_.course.steps.push_back(std::move(step));
    out_.step_lines.push_back(line);
    out_.step_results.emplace_back();
  }

  // --- What a trainer reads of a step -----------------------------------------

  // A step without a title or an id is named by what it is.
  static std::string step_kind_name(const Step& step) {
    switch (step.kind) {
      case StepKind::page:
        return "Page";
      case StepKind::questions:
        return "Questions";
      case StepKind::run:
        return step.run.program == "scenario-setup" ? "Scenario set-up" : step.run.program;
      case StepKind::branch:
        return "Branch";
      case StepKind::end:
        return "End";
    }
    return "Step";
  }

  // The title comes first, then the id, then the kind of step. A title given as empty text is
  // reported but still returned, so it does not fall back to the id.
  std::string step_title(const toml::table& table, const Step& step) {
    if (const auto title = reader_.text(table, "title", 60)) {
      if (title->empty()) reader_.fail(key_line(table, "title"), "title is empty");
      return *title;
    }
    return step.id.empty() ? step_kind_name(step) : step.id;
  }

  // A result given as a table: { cell = NAME, label = TEXT, values = { "1" = TEXT } }.
  std::optional<Result> labelled_result(const toml::table& entry) {
    reader_.only(entry, {"cell", "label", "values"}, "a result");
    const auto name = reader_.text(entry, "cell");
    if (!name) {
      if (!entry.contains("cell")) reader_.fail(entry, "a result needs its cell");
      return std::nullopt;
    }
    // result_cell has already put the cell's name in as the label; a label from the table only
    // replaces it.
    auto result = result_cell(entry, *name);
    if (!result) return std::nullopt;
    if (const auto label = reader_.text(entry, "label", 60)) result->label = *label;
    if (const toml::table* values = reader_.table(entry, "values")) {
      if (result->type != CellType::number)
        reader_.fail(key_line(entry, "values"),
                     "values: " + in_quotes(*name) + " is a text cell; values name numbers");
      for (const auto& [key, node] : *values) {
        long long value = 0;
        const std::string_view digits = key.str();
        // from_chars stops at the first character that is no digit: "12a" yields 12 without an
        // error, and only the test that end reached the last character refuses it. "-1" is
        // accepted, "+1" and " 1" are not.
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        const auto meaning = reader_.text(node, "values." + std::string(digits), 60);
        if (error != std::errc() || end != digits.data() + digits.size())
          reader_.fail(node,
                       "values: " + in_quotes(std::string(digits)) + " is not a whole number");
        else if (meaning)
          result->meanings.emplace_back(value, *meaning);
      }
    }
    return result;
  }

  std::optional<Result> result_cell(const toml::node& node, const std::string& name) {
    const auto cell = cell_place(name);
    if (!cell) {
      reader_.fail(node, "results: " + in_quotes(name) + " is not a cell of the block" +
                             " (a number or text cell, an array element as name[i])");
      return std::nullopt;
    }
    return Result{name, cell->first, cell->second, name, {}};
  }

  // The cells a step names as the learner's results.
  std::vector<Result> results(const toml::table& table) {
    std::vector<Result> found;
    const toml::array* list = reader_.array(table, "results");
    if (!list) return found;
    for (const toml::node& node : *list) {
      // An entry is either a table or a plain cell name. One that fails is left out of the list
      // after its problem is reported, and the entries after it are still read.
      std::optional<Result> result;
      if (const toml::table* entry = node.as_table()) {
        result = labelled_result(*entry);
      } else if (const auto name = reader_.text(node, "results")) {
        result = result_cell(node, *name);
      }
      if (result) found.push_back(std::move(*result));
    }
    return found;
  }

  // Reads one [[step]] table. The caller adds whatever comes back, even a step that failed,
  // because its number was given out in the first pass and the targets of branches depend on it.
  Step step(const toml::table& table) {
    Step step;
    step.id = reader_.text(table, "id").value_or("");
    const std::size_t line = ScriptReader::line_of(table);
    int kinds = 0;
    // contains counts as 0 or 1, so a step with both page and goto comes to 2 and is refused, and
    // one with neither to 0.
    for (const std::string_view key : {"page", "run", "goto", "end"}) kinds += table.contains(key);
    if (kinds != 1) {
      reader_.fail(line, kinds == 0 ? "a step needs one of page, run, goto or end"
                                    : "a step takes only one of page, run, goto and end");
      return step;
    }
    // Read before the kind is looked at, since three of the four kinds take these keys. The key
    // list of an end step leaves both out.
    for (const auto& [n, node] : reader_.numbered(table, "subst", 0, 30))
      if (const auto text = reader_.text(*node, "subst[" + std::to_string(n) + "]"))
        step.subst.emplace_back(n, *text);
    for (const auto& [n, node] : reader_.numbered(table, "status_table", 0, 63))
      if (const auto value = reader_.number(*node, "status_table[" + std::to_string(n) + "]"))
        step.status.emplace_back(n, *value);

    if (table.contains("page")) {
      reader_.only(
          table,
          {"id", "title", "subst", "status_table", "results", "page", "screen", "colour",
           "background", "row", "prompt", "wait", "face", "face_at", "picture", "picture_at"},
          "a page step");
      step.kind = StepKind::page;
      read_page(table, step.page, default_page_prompt);
    } else if (table.contains("run")) {
      step.kind = StepKind::run;
      read_run(table, step.run);
    } else if (table.contains("goto")) {
      reader_.only(table,
                   {"id", "title", "subst", "status_table", "results", "goto", "when", "equals",
                    "not_equals", "at_least", "below"},
                   "a branch step");
      step.kind = StepKind::branch;
      read_branch(table, step.branch);
    } else {
      reader_.only(table, {"id", "title", "results", "end"}, "an end step");
      step.kind = StepKind::end;
      const auto end = reader_.boolean(table, "end");
      // The key alone makes this an end step; "end = false" is reported rather than taken to mean
      // a step that goes on.
      if (end && !*end) reader_.fail(key_line(table, "end"), "end takes true");
    }
    return step;
  }

  // --- Pages ----------------------------------------------------------------

  void read_page(const toml::table& table, Page& page, std::string_view default_prompt) {
    // Comes first because the screen settles the number of columns and the ranges and defaults of
    // the colours below. Without the key, the page keeps the screen it came with.
    if (const auto screen = reader_.text(table, "screen")) {
      if (*screen == "text80")
        page.screen = Screen::text80;
      else if (*screen == "text40")
        page.screen = Screen::text40;
      else if (*screen == "graphics")
        page.screen = Screen::graphics;
      else
        reader_.fail(key_line(table, "screen"),
                     "screen takes text80, text40 or graphics, not " + in_quotes(*screen));
    }
    const bool graphics = page.screen == Screen::graphics;
    const int columns = page_columns(page);
    page.colour =
        static_cast<int>(reader_.integer(table, "colour", graphics ? 1 : 0, graphics ? 3 : 31)
                             .value_or(graphics ? 3 : 7));
    page.background =
        static_cast<int>(reader_.integer(table, "background", 0, graphics ? 15 : 7).value_or(0));
    page.row = static_cast<int>(reader_.integer(table, "row", 1, 23).value_or(page.row));
    if (const auto wait = reader_.text(table, "wait")) {
      if (const auto named = wait_named(*wait))
        page.wait = *named;
      else
        reader_.fail(key_line(table, "wait"),
                     "wait takes space, any, space-or-quit or none, not " + in_quotes(*wait));
    }
    const auto prompt = reader_.text(table, "prompt", static_cast<std::size_t>(columns - 2));
    // Depends on page.wait, so the wait has to be read before this. A page that waits gets the
    // caller's default prompt unless it gives its own, and an empty text counts as its own; a page
    // with wait "none" gets an empty prompt.
    page.prompt =
        prompt.value_or(page.wait == Wait::none ? std::string() : std::string(default_prompt));
    if (prompt && page.wait == Wait::none && !prompt->empty())
      reader_.fail(key_line(table, "prompt"), "a page with wait = \"none\" shows no prompt");

    if (const toml::node* content = table.get("page")) {
      // A single text is a label in the lesson, an array is the lines themselves. A title page may
      // have neither and then shows no lines.
      if (content->is_string()) {
        if (const auto label = reader_.text(*content, "page"))
          page.lines = block_text(*content, *label);
      } else if (const toml::array* lines = content->as_array()) {
        for (const toml::node& line : *lines)
          if (const auto text = reader_.text(line, "a line of the page"))
            page.lines.push_back(*text);
      } else {
        reader_.fail(*content, "page takes a label or an array of lines");
      }
    }
    // Text may reach row 24 only when there is no prompt. Lines are counted after folding to the
    // page's width: 14 of them from row 10 end at 10 + 14 - 1 = 23 and just fit above a prompt,
    // while 15 need a page without one.
    const int last_row = page.prompt.empty() ? 24 : 23;
    const int shown = static_cast<int>(fold_lines(page.lines, columns - 2).size());
    if (page.row + shown - 1 > last_row)
      reader_.fail(key_line(table, "page"), "the page's " + std::to_string(shown) +
                                                " lines from row " + std::to_string(page.row) +
                                                " run past row " + std::to_string(last_row));

    if (const auto face = reader_.integer(table, "face", 1, 2)) page.face = static_cast<int>(*face);
    if (const auto at = reader_.place(table, "face_at")) page.face_at = *at;
    if (const auto name = reader_.text(table, "picture")) {
      if (auto picture = read_picture(key_line(table, "picture"), *name + ".scr", max_picture_bytes,
                                      "the picture's"))
        page.picture = std::move(*picture);
    }
    if (const auto at = reader_.place(table, "picture_at")) page.picture_at = *at;
    // The four keys have been read whatever the screen is, so on a text screen a bad value can be
    // reported in addition to the key itself.
    if (!graphics) {
      for (const std::string_view key : {"face", "face_at", "picture", "picture_at"})
        if (table.contains(key))
          reader_.fail(key_line(table, key), std::string(key) + " needs screen = \"graphics\"");
    }
    if (!page.picture.empty() && page.picture.size() >= 4) {
      // The first four bytes are two little-endian numbers, and the first counts two for each
      // column: 200 means 100 columns. Such a picture fits at x 220, where 220 + 100 is 320, and
      // is refused at x 221. The size test above keeps these reads inside the data.
      const int width = (page.picture[0] | (page.picture[1] << 8)) / 2;
      const int height = page.picture[2] | (page.picture[3] << 8);
      if (page.picture_at.x + width > 320 || page.picture_at.y + height > 200)
        reader_.fail(key_line(table, "picture"),
                     "the picture (" + std::to_string(width) + "x" + std::to_string(height) +
                         ") does not fit the screen at (" + std::to_string(page.picture_at.x) +
                         "," + std::to_string(page.picture_at.y) + ")");
    }
  }

  // The text block a label starts: up to the next ">" record.
  std::vector<std::string> block_text(const toml::node& at, const std::string& label) {
    std::vector<std::string> lines;
    const auto first = record_of(at, label);
    if (!first) return lines;
    const auto& records = out_.lesson.records;
    for (std::size_t n = *first; n <= records.size(); ++n) {
      const std::string& text = records[n - 1];
      // The ">" record closes the block and is not part of it; a label that stands right at one
      // gives an empty block. Records are numbered from 1 and the vector from 0, hence n - 1.
      if (!text.empty() && text[0] == '>') return lines;
      lines.push_back(trim_end(text));
    }
    reader_.fail(at, "the text block that " + in_quotes(label) +
                         " starts runs to the end of the lesson file without a \">\" record");
    // Emptied so that read_page does not go on to count the rest of the lesson against the rows of
    // the screen.
    lines.clear();
    return lines;
  }

  // --- Records ---------------------------------------------------------------

  std::optional<std::size_t> record_of(const toml::node& node, const std::string& label) {
    // Stays silent here because the lesson's own problem is already on the list. A number that
    // does come back lies between 1 and the count of records, so block_text can index with it
    // directly.
    if (!lesson_ok_) return std::nullopt;
    if (out_.lesson.source_file.empty()) {
      reader_.fail(node, "the label " + in_quotes(label) +
                             " needs a lesson source (lesson_source = \"lesson.src\")");
      return std::nullopt;
    }
    const auto found = out_.lesson.labels.find(label);
    if (found == out_.lesson.labels.end()) {
      reader_.fail(node, "unknown label " + in_quotes(label) + ": " + out_.lesson.source_file +
                             " has no [" + label + "]");
      return std::nullopt;
    }
    // A label at the very end of the source has a number one past the last record, which cannot be
    // used as a first line.
    if (found->second < 1 || found->second > out_.lesson.records.size()) {
      reader_.fail(node, "the label " + in_quotes(label) +
                             " stands after the last record; no record follows it");
      return std::nullopt;
    }
    return found->second;
  }

  // A record given by label or number; `before` takes the record before it.
  std::optional<int> record(const toml::table& table, std::string_view key, bool before = false) {
    const toml::node* node = table.get(key);
    if (!node) return std::nullopt;
    std::optional<std::size_t> n;
    if (node->is_integer()) {
      if (before) {
        reader_.fail(*node, std::string(key) + " takes a label");
        return std::nullopt;
      }
      // The value's range is checked even when there is no lesson; only the comparison with the
      // real number of records needs one.
      const auto number = reader_.integer(*node, key, 1, 1000000);
      if (!number || !lesson_ok_) return std::nullopt;
      if (static_cast<std::size_t>(*number) > out_.lesson.records.size()) {
        reader_.fail(*node, "record " + std::to_string(*number) +
                                " is out of range: " + out_.lesson.file + " has records 1 to " +
                                std::to_string(out_.lesson.records.size()));
        return std::nullopt;
      }
      return static_cast<int>(*number);
    }
    const auto label = reader_.text(*node, key);
    if (!label) return std::nullopt;
    if (!lesson_ok_) return std::nullopt;
    if (before) {
      // A label may stand after the last record here: the record before it is the last.
      if (out_.lesson.source_file.empty()) return record_of(*node, *label);
      const auto found = out_.lesson.labels.find(*label);
      // record_of will not find the label either: it is called for its message and returns
      // nothing. The line for an empty source_file uses it in the same way.
      if (found == out_.lesson.labels.end()) return record_of(*node, *label);
      // A label at record 1 has nothing in front of it. One at record 9 gives 8, and in a lesson
      // of 20 records one that stands behind the last has number 21 and gives 20.
      if (found->second < 2) {
        reader_.fail(*node, "no record stands before the label " + in_quotes(*label));
        return std::nullopt;
      }
      return static_cast<int>(found->second - 1);
    }
    n = record_of(*node, *label);
    if (!n) return std::nullopt;
    return static_cast<int>(*n);
  }

  // --- Pictures ----------------------------------------------------------

  std::optional<std::vector<std::uint8_t>> read_picture(std::size_t line, const std::string& name,
                                                        std::size_t capacity,
                                                        const std::string& buffer) {
    const fs::path path = pictures_ / name;
    std::vector<std::uint8_t> bytes;
    try {
      // Seven bytes over the limit are let through for the header that is cut off below. The
      // buffer's real size is checked after that.
      const std::string file = platform::read_regular_file(path, max_picture_bytes + 7);
      bytes.assign(file.begin(), file.end());
    } catch (const platform::FileReadError& problem) {
      using Kind = platform::FileReadError::Kind;
      // A course's sources before a build: the PNG the build converts.
      const std::optional<fs::path> png =
          problem.kind() == Kind::missing ? picture_source(name) : std::nullopt;
      // Only a missing file leads to a PNG; a file that is too large or cannot be read stays a
      // problem. When the built files are required, the PNG is not used but adds the command that
      // converts it to the message.
      if (png && built_ == BuiltFiles::from_sources)
        return picture_from_source(line, *png, capacity, buffer);
      reader_.fail(line, problem.kind() == Kind::missing
                             ? "no picture file " + path.string() +
                                   (png ? "; convert it with: course picture convert " +
                                              png->string() + " " + path.string()
                                        : std::string())
                         : problem.kind() == Kind::too_large
                             ? path.string() + " is larger than any picture buffer"
                             : std::string(problem.what()));
      return std::nullopt;
    }
    // A memory image starts with 0xFD, segment, offset and length.
    if (bytes.size() >= 7 && bytes[0] == 0xFD) bytes.erase(bytes.begin(), bytes.begin() + 7);
    // Measured without the header: a file of 1009 bytes that starts with 0xFD leaves 1002 and just
    // fills a buffer of 1002 bytes.
    if (bytes.size() > capacity) {
      reader_.fail(line, path.string() + " holds " + std::to_string(bytes.size()) +
                             " bytes, more than the " + std::to_string(capacity) + " bytes of " +
                             buffer + " buffer");
      return std::nullopt;
    }
    return bytes;
  }

  // The PNG a build converts into the picture file NAME: the one that
  // picture-names.txt names for it ("PNG PICTURE" lines), NAME.png, or
  // STEM.png for STEM.scr.
  std::optional<fs::path> picture_source(const std::string& name) const {
    // Passed so that a path which cannot be examined counts as not there instead of throwing. Its
    // value is not looked at.
    std::error_code error;
    std::vector<fs::path> candidates;
    if (const fs::path names = pictures_ / "picture-names.txt"; fs::is_regular_file(names, error)) {
      std::istringstream lines(authoring::read_input_file(names, max_png_bytes));
      for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string png;
        std::string picture;
        // A blank line or one with a single word fails the reading and is passed over, as is one
        // that starts with "#". For house.scr, the line "front.png house.scr" puts front.png of
        // the picture folder on the list.
        if (words >> png >> picture && !png.starts_with('#') && picture == name)
          candidates.push_back(pictures_ / png);
      }
    }
    // The candidates stand in order of preference, and the first that exists is taken. A PNG named
    // in picture-names.txt that is not there therefore gives way to these: for door.scr first
    // door.scr.png, then door.png.
    candidates.push_back(pictures_ / (name + ".png"));
    if (name.ends_with(".scr"))
      candidates.push_back(pictures_ / (name.substr(0, name.size() - 4) + ".png"));
    for (const fs::path& candidate : candidates)
      if (fs::is_regular_file(candidate, error)) return candidate;
    return std::nullopt;
  }

  // The picture file that `course picture convert PNG FILE` makes, checked
  // against the buffer as the file would be.
  std::optional<std::vector<std::uint8_t>> picture_from_source(std::size_t line,
                                                               const fs::path& png,
                                                               std::size_t capacity,
                                                               const std::string& buffer) {
    std::string file;
    try {
      // Reading, decoding and encoding share one handler, so whatever fails becomes a single
      // problem at the script line that asked for the picture.
      const authoring::ColourPicture picture = authoring::picture_from_png(
          authoring::read_input_file(png, max_png_bytes), authoring::screen_palette(1, 0));
      file = authoring::encode_picture(picture, false);
    } catch (const std::exception& problem) {
      reader_.fail(line, png.string() + ": " + problem.what());
      return std::nullopt;
    }
    if (file.size() > capacity) {
      reader_.fail(line, png.string() + " becomes a picture file of " +
                             std::to_string(file.size()) + " bytes, more than the " +
                             std::to_string(capacity) + " bytes of " + buffer + " buffer");
      return std::nullopt;
    }
    return std::vector<std::uint8_t>(file.begin(), file.end());
  }

  // --- Program runs --------------------------------------------------------

  Run base_run(std::string_view program) const {
    // Each run starts from its own copy of the course's prompts and colours, so what a step
    // changes in them does not reach the next one.
    Run run;
    run.program = program;
    run.prompt_list = prompts_;
    run.prompt_index = prompt_index_;
    run.colour_table = colours_;
    run.colour_override = override_;
    return run;
  }

  // Reads a run step and goes on past most mistakes. An unknown program ends it early, because
  // everything after that is checked against the program's entry: its variants, the records it
  // reads and the wait it hands back.
  void read_run(const toml::table& table, Run& run) {
    reader_.only(table, {"id",          "title",        "subst",          "status_table",
                         "results",     "run",          "variant",        "args",
                         "fields",      "first",        "last",           "last_before",
                         "prompt_list", "prompt_index", "colour_table",   "colour_override",
                         "exit_wait",   "exit_prompt",  "pause_mode_add", "shared_picture"},
                 "a run step");
    const auto name = reader_.text(table, "run");
    if (!name) return;
    run = base_run(*name);
    const std::size_t run_line = key_line(table, "run");
    const ProgramInfo* program = find_program(*name);
    if (!program) {
      std::string known;
      for (const ProgramInfo& p : programs())
        known += (known.empty() ? "" : ", ") + std::string(p.name);
      reader_.fail(run_line,
                   "unknown program " + in_quotes(*name) + " (the programs: " + known + ")");
      return;
    }
    const std::string who(program->name);
    // Reports a key this program has no use for. It looks whether the step gives the key at all,
    // so callers need not test that first.
    const auto refuse = [&](std::string_view key, const std::string& why) {
      if (table.contains(key)) reader_.fail(key_line(table, key), std::string(key) + ": " + why);
    };

    // module_arg(1): the variant, or the field count of text-entry.
    std::string variant;
    if (const toml::node* node = table.get("variant")) {
      if (program->variants.empty()) {
        refuse("variant",
               who + (who == "text-entry" ? " takes fields, not a variant" : " has no variants"));
      } else if (const auto number = reader_.integer(*node, "variant", -1000000, 1000000)) {
        variant = std::to_string(*number);
        if (std::find(program->variants.begin(), program->variants.end(), variant) ==
            program->variants.end())
          reader_.fail(*node, who + " has no variant " + variant +
                                  " (variants: " + join(program->variants) + ")");
      }
    } else if (!program->variants.empty()) {
      reader_.fail(run_line, who + " needs a variant: " + join(program->variants));
    }
    // Empty for a program without variants. For text-entry it is still empty here, and
    // text_entry_fields puts the number of fields in its place.
    run.args[1] = variant;
    // Place 1 is taken by the variant, so a script can set only 2 to 30. Whole numbers are kept as
    // text, which makes 7 and "7" the same argument.
    for (const auto& [n, node] : reader_.numbered(table, "args", 2, 30)) {
      if (node->is_integer()) {
        run.args[static_cast<std::size_t>(n)] =
            std::to_string(node->value<long long>().value_or(0));
      } else if (const auto text = reader_.text(*node, "args[" + std::to_string(n) + "]")) {
        run.args[static_cast<std::size_t>(n)] = *text;
      }
    }
    if (who == "text-entry") {
      refuse("args", "text-entry takes fields");
      text_entry_fields(table, run);
    } else {
      refuse("fields", "only text-entry takes fields");
    }
    // Depends on the variant as well as on the program, so it is settled only once the variant has
    // been read.
    run.start_pause = performs_start_pause(*program, variant);

    // Records.
    const bool reads = program->records != Records::none;
    if (!reads) {
      for (const std::string_view key : {"first", "last", "last_before"})
        refuse(key, who + " reads no lesson text");
    } else {
      const auto first = record(table, "first");
      if (table.contains("last") && table.contains("last_before"))
        reader_.fail(key_line(table, "last_before"), "give last or last_before, not both");
      const bool has_last = table.contains("last") || table.contains("last_before");
      // When both keys are given, last is the one used; the conflict has been reported just above.
      const auto last =
          table.contains("last") ? record(table, "last") : record(table, "last_before", true);
      if (!table.contains("first")) reader_.fail(run_line, who + " needs first (a label)");
      if (program->records == Records::first_last && !has_last)
        reader_.fail(run_line, who + " needs last or last_before (a label)");
      if (program->records == Records::first) refuse("last", who + " does not read last_record");
      if (first) run.first_record = *first;
      if (last) run.last_record = *last;
      // The same record as first and last is allowed and makes a range of one. The check needs
      // both numbers, so it is skipped when either could not be found.
      if (first && last && *last < *first)
        reader_.fail(key_line(table, table.contains("last") ? "last" : "last_before"),
                     "the last record (" + std::to_string(*last) + ") comes before the first (" +
                         std::to_string(*first) + ")");
    }

    // Prompts and colours over the course's.
    read_prompts(table, run.prompt_list);
    if (const auto index = reader_.integer(table, "prompt_index", 0, 9))
      run.prompt_index = static_cast<int>(*index);
    read_colours(table, run.colour_table);
    if (const auto colour_override = reader_.boolean(table, "colour_override"))
      run.colour_override = *colour_override;

    // The wait handed back.
    const bool no_prompt = who == "picture-text-page" && run.args[4] == "NOPROMPT";
    // NOPROMPT stands in args 4, so the arguments must have been read by now. It takes the wait
    // away even from picture-text-page, and the message then names NOPROMPT as the reason.
    if (program->hands_back != HandsBack::wait || no_prompt) {
      const std::string why = no_prompt ? "with NOPROMPT picture-text-page hands back no wait"
                                        : who + " hands back no wait";
      refuse("exit_wait", why);
      refuse("exit_prompt", why);
    }
    Wait exit_wait = Wait::none;
    if (const auto wait = reader_.text(table, "exit_wait")) {
      if (const auto named = wait_named(*wait))
        exit_wait = *named;
      else
        reader_.fail(key_line(table, "exit_wait"),
                     "exit_wait takes none, space, any or space-or-quit, not " + in_quotes(*wait));
    }
    // The number of the Wait value itself is stored, so reordering that enum would change what a
    // run carries. Without exit_wait it is the number of Wait::none.
    run.exit_pause_mode = static_cast<int>(exit_wait);
    if (const auto prompt = reader_.text(table, "exit_prompt", 2)) {
      run.exit_prompt = *prompt;
      if (exit_wait == Wait::none && !prompt->empty())
        reader_.fail(key_line(table, "exit_prompt"),
                     "exit_prompt needs an exit_wait other than none");
    }
    if (program->pause_mode_add) {
      run.pause_mode_add =
          static_cast<int>(reader_.integer(table, "pause_mode_add", -15, 15).value_or(0));
    } else {
      refuse("pause_mode_add", "only classification-drill adds pause_mode_add");
    }

    // Pictures and the arguments the programs take as numbers.
    if (who == "picture-text-page") {
      if (const auto picture_name = reader_.text(table, "shared_picture")) {
        if (auto picture = read_picture(key_line(table, "shared_picture"), *picture_name + ".scr",
                                        frame::cells::shared_picture.size, "the shared_picture")) {
          // Set only together with the bytes, so the flag does not promise a picture that could
          // not be read.
          run.has_shared_picture = true;
          run.shared_picture = std::move(*picture);
        }
      }
    } else {
      refuse("shared_picture", "only picture-text-page draws the shared_picture");
    }
    // Comes last because it checks the finished arguments, wherever they came from.
    program_checks(table, who, variant, run);
  }

  void text_entry_fields(const toml::table& table, Run& run) {
    const toml::array* fields = reader_.array(table, "fields");
    if (!fields) {
      if (!table.contains("fields"))
        reader_.fail(key_line(table, "run"),
                     "text-entry needs fields: [[row, column, width], ...]");
      return;
    }
    // Nine fields of three numbers, starting at place 2, end at 2 + 27 - 1 = 28, which stays
    // within the 30 places that args may name.
    if (fields->empty() || fields->size() > 9) {
      reader_.fail(*fields, "text-entry takes 1 to 9 fields");
      return;
    }
    // The count goes first, then row, column and width of each field in turn. The fields [5, 3,
    // 10] and [7, 3, 20] fill places 1 to 7 with 2, 5, 3, 10, 7, 3, 20.
    run.args[1] = std::to_string(fields->size());
    std::size_t at = 2;
    for (const toml::node& node : *fields) {
      const toml::array* field = node.as_array();
      if (!field || field->size() != 3) {
        reader_.fail(node, "a field is [row, column, width]");
        // A malformed field still uses up its three places, so the ones after it keep the
        // positions that the count implies.
        at += 3;
        continue;
      }
      const auto row = reader_.integer((*field)[0], "a field's row", 1, 25);
      const auto column = reader_.integer((*field)[1], "a field's column", 1, 40);
      const auto width = reader_.integer((*field)[2], "a field's width", 1, 40);
      // One cell behind the text must also fit: column 10 with width 30 uses columns 10 to 39 and
      // then 40, while width 31 would need column 41 and is refused.
      if (row && column && width && *column + *width > 40)
        reader_.fail(node, "the field runs to column " + std::to_string(*column + *width) +
                               " (its text and one cell more) of the 40-column screen");
      run.args[at] = std::to_string(row.value_or(0));
      run.args[at + 1] = std::to_string(column.value_or(0));
      run.args[at + 2] = std::to_string(width.value_or(0));
      at += 3;
    }
  }

  // What each program makes of its arguments, and the pictures it loads.
  void program_checks(const toml::table& table, const std::string& who, const std::string& variant,
                      const Run& run) {
    const std::size_t line = key_line(table, "run");
    const auto arg_line = [&]() { return key_line(table, "args"); };
    const auto arg = [&](int n) -> const std::string& {
      return run.args[static_cast<std::size_t>(n)];
    };
    // True when the whole text is a number from low to high. An empty text fails as well, because
    // from_chars finds no digits, so this also catches an argument that was not given.
    const auto whole = [](const std::string& text, long long low, long long high) {
      long long value = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      return error == std::errc() && end == text.data() + text.size() && value >= low &&
             value <= high;
    };
    // A picture the program always loads is checked at the run's line, one
    // that args names at the args line.
    const auto picture = [&](const std::string& name, std::size_t capacity,
                             const std::string& buffer, std::size_t at = 0) {
      // The bytes that come back are dropped: the call is made for its problems, to learn now that
      // the picture exists and fits the buffer. An `at` of 0 stands for the run's own line.
      read_picture(at ? at : line, name, capacity, buffer);
    };
    if (who == "dialogue-review" && variant == "1" && !whole(arg(2), 0, 4))
      reader_.fail(arg_line(),
                   "dialogue-review 1 needs args 2: the exercise number 0 to 4 (its "
                   "answer goes to saved_answer of that number)");
    // Both pictures may be left out; an empty name is not looked up.
    if (who == "picture-response") {
      if (!arg(2).empty())
        picture(arg(2) + ".scr", 7402, "picture-response's left picture", arg_line());
      if (!arg(3).empty())
        picture(arg(3) + ".scr", 4002, "picture-response's right picture", arg_line());
      // Applies only to an argument that begins with RESP: "RESP3" passes, while "RESP", "RESP7"
      // and "RESP12" are refused. Any other text goes unchecked.
      if (arg(5).starts_with("RESP") &&
          !(arg(5).size() == 5 && arg(5)[4] >= '0' && arg(5)[4] <= '4'))
        reader_.fail(arg_line(), "args 5: RESP and one digit 0 to 4 (the saved_answer shown)");
    }
    if (who == "face-selection")
      for (const char* face : {"man1", "man2", "man3", "fem1", "fem2", "fem3"})
        picture(std::string(face) + ".scr", 1002, "face-selection's");
    if (who == "picture-set-page")
      for (const char* name : {"vagu", "spec", "cont", "nega"})
        picture(std::string(name) + ".scr", 702, "picture-set-page's");
    if (who == "picture-text-page") {
      // Looked for under exactly this name, in capitals, which matters on a file system that tells
      // capitals from small letters.
      picture("VEKO.SCR", 102, "picture-text-page's");
      // The arguments may be missing altogether. With no args key to point at, the problem is
      // placed at the run's line.
      if (!whole(arg(2), 1, 25) || !whole(arg(3), 1, 40))
        reader_.fail(table.contains("args") ? arg_line() : line,
                     "picture-text-page needs args 2 (the text's first row, 1 to 25) and 3 (its "
                     "column, 1 to 40)");
      if (!arg(4).empty() && arg(4) != "NOPROMPT")
        reader_.fail(arg_line(), "args 4 takes NOPROMPT or nothing");
    }
    if (who == "visit-counter") {
      if (!whole(arg(3), 12, 30))
        reader_.fail(table.contains("args") ? arg_line() : line,
                     "visit-counter needs args 3: the status entry to set, 12 to 30");
      // "C" has to be the capital letter and nothing more. Any other value must be a whole number
      // up to 32767, the largest that a signed 16-bit number holds.
      if (arg(2) != "C" && !whole(arg(2), 0, 32767))
        reader_.fail(table.contains("args") ? arg_line() : line,
                     "visit-counter needs args 2: \"C\" (count afresh) or the threshold");
    }
  }

  static std::string join(std::span<const std::string_view> names) {
    std::string out;
    for (const std::string_view name : names) out += (out.empty() ? "" : ", ") + std::string(name);
    return out;
  }

  // --- Branches ------------------------------------------------------------

  void read_branch(const toml::table& table, Branch& branch) {
    // The ids of all steps are known by now, so the target may stand before or after this step.
    // What is stored is its index in course.steps, where the controller's own steps are counted
    // too.
    if (const auto target = reader_.text(table, "goto")) {
      const auto found = ids_.find(*target);
      if (found == ids_.end())
        reader_.fail(key_line(table, "goto"),
                     "goto " + in_quotes(*target) + ": no step has that id");
      else
        branch.target = found->second;
    }
    const toml::node* when = table.get("when");
    // Gathered in the order of this list, not in that of the script, so compares[0] is the first
    // of the four that is present.
    std::vector<std::string_view> compares;
    for (const std::string_view key : {"equals", "not_equals", "at_least", "below"})
      if (table.contains(key)) compares.push_back(key);
    if (!when) {
      // Without a cell to test, the branch is taken each time; a comparison left standing alone is
      // reported.
      branch.compare = Compare::always;
      if (!compares.empty())
        reader_.fail(key_line(table, compares[0]),
                     std::string(compares[0]) + " needs when (the cell tested)");
      return;
    }
    // From here on compares holds exactly one key, and the code below relies on that.
    if (compares.size() != 1) {
      reader_.fail(key_line(table, "when"),
                   "when takes exactly one of equals, not_equals, at_least and below");
      return;
    }
    const auto name = reader_.text(*when, "when");
    if (!name) return;
    const auto cell = cell_place(*name);
    if (!cell) {
      reader_.fail(*when, "when: " + in_quotes(*name) + " is not a cell of the block" +
                              " (a number or text cell, an array element as name[i])");
      return;
    }
    branch.at = cell->first;
    branch.type = cell->second;
    const std::string_view op = compares[0];
    // op was found in this table a moment ago, so get cannot return null here.
    const toml::node& value = *table.get(op);
    branch.compare = op == "equals"       ? Compare::equals
                     : op == "not_equals" ? Compare::not_equals
                     : op == "at_least"   ? Compare::at_least
                                          : Compare::below;
    // The type of the cell decides what the value may be. A text cell can only be equal or not
    // equal to a text; any other cell is compared with a number.
    if (branch.type == CellType::string) {
      if (branch.compare == Compare::at_least || branch.compare == Compare::below)
        reader_.fail(value, std::string(op) + " compares numbers; " + *name + " is a text cell");
      else if (const auto text = reader_.text(value, op))
        branch.text = *text;
    } else if (const auto number = reader_.number(value, op)) {
      branch.number = *number;
    }
  }

  // A cell by its name in the block's layout: name or name[i].
  static std::optional<std::pair<std::size_t, CellType>> cell_place(std::string_view name) {
    // Serves results and branches alike, so both accept the same names. An element of -1 stands
    // for a name without an index.
    std::string_view base = name;
    int element = -1;
    if (const auto open = name.find('['); open != std::string_view::npos) {
      if (!name.ends_with(']')) return std::nullopt;
      base = name.substr(0, open);
      const std::string_view digits = name.substr(open + 1, name.size() - open - 2);
      // The digits must fill the brackets: "[3]" gives 3, while "[]" and "[3x]" are refused.
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), element);
      if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    }
    const frame::CellInfo* info = frame::find_cell(base);
    // A cell of raw bytes is neither number nor text, so it is treated like an unknown name.
    if (!info || info->kind == frame::CellKind::bytes) return std::nullopt;
    // An array named without its index is refused, and so is a plain cell written with "[0]".
    if (info->array != (element >= 0)) return std::nullopt;
    if (element >= info->count) return std::nullopt;
    // Elements stand four bytes apart, so element 3 lies 12 bytes past the start of its array. max
    // turns the -1 of a plain cell into 0, which leaves its place unchanged.
    const std::size_t at = info->at + 4 * static_cast<std::size_t>(std::max(element, 0));
    return std::pair{at,
                     info->kind == frame::CellKind::string ? CellType::string : CellType::number};
  }

  fs::path dir_;
  BuiltFiles built_ = BuiltFiles::required;
  CheckedScript& out_;
  ScriptReader reader_;
  fs::path pictures_;
  bool lesson_ok_ = false;
  // The course-wide colours, override and prompts: set by top_level, then only copied by base_run.
  std::array<int, colour_slots> colours_{};
  bool override_ = false;
  std::array<std::string, prompt_slots> prompts_{};
  int prompt_index_ = 1;
  // From a step's id to its index in course.steps; filled completely before the first step is
  // read.
  std::map<std::string, int, std::less<>> ids_;
  // The line of each entry in course.questions, in the same order, for the width check that runs
  // after all of them are read.
  std::vector<std::size_t> question_lines_;
};

}  // namespace

// Returns what could be read even when there are problems, so a caller has to look at the problem
// list before it uses the course. The Loader is gone by the time the list is sorted.
CheckedScript load_script(const std::filesystem::path& course_dir, BuiltFiles built) {
  CheckedScript out;
  Loader(course_dir, built, out).load();
  // Problems turn up out of order, since the ids of all steps are checked before the steps
  // themselves. The sort goes by file and then line, and being stable it keeps problems of one
  // line in the order they were found.
  std::stable_sort(out.problems.begin(), out.problems.end(),
                   [](const Problem& a, const Problem& b) {
                     return a.file != b.file ? a.file < b.file : a.line < b.line;
                   });
  return out;
}

}  // namespace controller

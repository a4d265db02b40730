/*
 * Reads course.toml and turns it into a checked course, collecting problems in the result instead
 * of stopping at the first. An unreadable or unparsable script ends the load at once; after that
 * each section is checked in turn and adds its own problems. The sections share the loader's
 * members and the result under construction, so their order matters: the pass rule and the score
 * look up cells in the results recorded for the steps. The caller gets the result with its
 * problems sorted by file and line.
 */
#include "course/script.h"

#include "course/script_loader.h"
#include "course/toml_text.h"

namespace controller::script_loading {

// --- The course as a whole ---------------------------------------------------

void Loader::load() {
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
    script = parse_toml(text, file.string());
  } catch (const toml::parse_error& problem) {
    reader_.fail(problem.source().begin.line, std::string(problem.description()));
    return;
  } catch (const std::exception& problem) {
    reader_.fail(0, problem.what());
    return;
  }
  reader_.only(script,
               {"title", "lesson", "lesson_source", "pictures", "printer", "prompt_list",
                "prompt_index", "colour_table", "colour_override", "questions_heading",
                "title_page", "question", "step", "passing", "score"},
               "the course script");
  // The steps come after the lesson and are told whether it could be read; passing and scoring
  // come after the steps because they search out_.step_results.
  top_level(script);
  const bool lesson_ok = lesson(script);
  questions(script);
  steps(script, lesson_ok);
  passing(script);
  scoring(script);
  // A course is identified only when no check found a problem.
  if (out_.problems.empty()) identify_course(out_.course, out_.lesson.records, pictures_read_);
}

void Loader::top_level(const toml::table& script) {
  Course& course = out_.course;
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
    // A prefix needs something after it: "pdf:" fails because the position after the colon, 4,
    // equals its size, while "pdf:a" passes. "lp:" alone fails in the same way through the size
    // test.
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
  out_.pictures_name = pictures.string();
  pictures_ = dir_ / pictures;
  std::error_code error;
  // Only a folder the script names itself has to exist; the default "pictures" may be absent. The
  // error_code overload keeps is_directory from throwing.
  if (script.contains("pictures") && !fs::is_directory(pictures_, error))
    reader_.fail(key_line(script, "pictures"),
                 "the picture folder " + pictures_.string() + " is not there");
  try {
    // The path is stored in code page 437, and a failure on the way becomes a problem of the
    // script. The slash is added only if missing, since normalising keeps one that ended the given
    // path.
    course.image_dir = platform::utf8_to_cp437(fs::absolute(pictures_).lexically_normal().string());
    if (!course.image_dir.ends_with('/')) course.image_dir += '/';
  } catch (const std::exception& problem) {
    reader_.fail(key_line(script, "pictures"),
                 "the picture folder's path: " + std::string(problem.what()));
  }

  // The defaults go in first, so slots the script does not mention keep them.
  colours_ = default_colours;
  read_colours(script, colours_);
  override_ = reader_.boolean(script, "colour_override").value_or(false);
  read_prompts(script, prompts_);
  prompt_index_ = static_cast<int>(reader_.integer(script, "prompt_index", 0, 9).value_or(1));
}

// Overwrites only the slots the table names and that hold a number from 0 to 31: an entry for slot
// 3 alone leaves the others as the caller set them.
void Loader::read_colours(const toml::table& table, std::array<int, colour_slots>& colours) {
  for (const auto& [k, node] : reader_.numbered(table, "colour_table", 0, colour_slots - 1))
    if (const auto colour =
            reader_.integer(*node, "colour_table[" + std::to_string(k) + "]", 0, 31))
      colours[static_cast<std::size_t>(k)] = static_cast<int>(*colour);
}

void Loader::read_prompts(const toml::table& table,
                          std::array<std::string, prompt_slots>& prompts) {
  // Prompts are limited to 38 characters; a slot without a usable text keeps what it had.
  for (const auto& [n, node] : reader_.numbered(table, "prompt_list", 0, prompt_slots - 1))
    if (const auto prompt = reader_.text(*node, "prompt_list[" + std::to_string(n) + "]", 38))
      prompts[static_cast<std::size_t>(n)] = *prompt;
}

// The table is optional. Each failed check returns before out_.passing is set, so a rule is stored
// only when it is complete.
void Loader::passing(const toml::table& script) {
  const toml::table* table = reader_.table(script, "passing");
  if (!table) return;
  reader_.only(*table, {"result", "equals", "at_least", "at_most"}, "passing");
  const auto result = reader_.text(*table, "result");
  if (!result) {
    if (!table->contains("result"))
      reader_.fail(*table, "passing needs its result (a number cell a step names in its results)");
    return;
  }
  // Name and type must both match: a cell that a step names but that is not a number cannot be
  // compared with a bound.
  bool named = false;
  for (const auto& step : out_.step_results)
    for (const Result& cell : step)
      named = named || (cell.cell == *result && cell.type == CellType::number);
  if (!named) {
    reader_.fail(key_line(*table, "result"),
                 "passing: " + in_quotes(*result) + " is not a number result a step names");
    return;
  }
  Passing rule{*result};
  if (!one_test(*table, "passing", rule)) return;
  out_.passing = rule;
}

// Fills rule from the one test key in the table and returns whether exactly one is there. Keys are
// counted by presence, not by usable value: equals together with at_most counts 2 and is refused,
// while a single at_least with an unusable value counts 1 and gets no second complaint about the
// number of tests.
bool Loader::one_test(const toml::table& table, std::string_view key, Passing& rule) {
  int tests = 0;
  constexpr long long low = -2'000'000'000;
  constexpr long long high = 2'000'000'000;
  for (const auto& [name, test] :
       {std::pair{"equals", Passing::Test::equals}, std::pair{"at_least", Passing::Test::at_least},
        std::pair{"at_most", Passing::Test::at_most}}) {
    if (!table.contains(name)) continue;
    ++tests;
    if (const auto value = reader_.integer(table, name, low, high)) {
      rule.test = test;
      rule.value = *value;
    }
  }
  if (tests == 1) return true;
  reader_.fail(table, std::string(key) + " takes one of equals, at_least or at_most");
  return false;
}

// Works like the pass rule, but over a list of cells: the first name that does not match a number
// result ends the check, and out_.scoring stays empty.
void Loader::scoring(const toml::table& script) {
  const toml::table* table = reader_.table(script, "score");
  if (!table) return;
  reader_.only(*table, {"results", "equals", "at_least", "at_most"}, "score");
  const toml::array* results = (*table)["results"].as_array();
  if (!results || results->empty()) {
    reader_.fail(*table,
                 "score needs its results (a list of number cells steps name in their "
                 "results)");
    return;
  }
  Scoring rule;
  for (const toml::node& node : *results) {
    // An entry that is not a string leaves name empty; the test of name in the loop below guards
    // the dereference and makes such an entry count as not named.
    const auto name = node.value<std::string>();
    bool named = false;
    for (const auto& step : out_.step_results)
      for (const Result& cell : step)
        named = named || (name && cell.cell == *name && cell.type == CellType::number);
    if (!named) {
      reader_.fail(key_line(*table, "results"),
                   "score: " + (name ? in_quotes(*name) : std::string("a result")) +
                       " is not a number result a step names");
      return;
    }
    rule.results.push_back(*name);
  }
  // Only the test and value are filled in; the result name inside rule.test stays empty, as the
  // cells are in rule.results.
  if (!one_test(*table, "score", rule.test)) return;
  out_.scoring = rule;
}

// Returns whether the lesson was read, which decides how the steps are checked. A missing key is
// reported here; a key that is present but gave no text only makes it return false.
bool Loader::lesson(const toml::table& script) {
  const auto name = reader_.text(script, "lesson");
  if (!name) {
    if (!script.contains("lesson"))
      reader_.fail(1, "the course script names no lesson file (lesson = \"lesson.txt\")");
    return false;
  }
  // The optional itself is passed on to read_lesson, so no source stays distinct from an empty
  // name; lesson_source_name turns both into "".
  const auto source = reader_.text(script, "lesson_source");
  out_.lesson_name = *name;
  out_.lesson_source_name = source.value_or("");
  if (!read_lesson(dir_, *name, key_line(script, "lesson"), source,
                   key_line(script, "lesson_source"), built_, reader_, out_.lesson,
                   out_.from_sources, lesson_index_))
    return false;
  try {
    // If the absolute path cannot be made, that is reported, yet the result is still true because
    // the lesson's records have been read.
    out_.course.lesson = fs::absolute(dir_ / *name).lexically_normal().string();
  } catch (const std::exception& problem) {
    reader_.fail(key_line(script, "lesson"), problem.what());
  }
  return true;
}

}  // namespace controller::script_loading

namespace controller {

using script_loading::Loader;

CheckedScript load_script(const std::filesystem::path& course_dir, BuiltFiles built,
                          const std::filesystem::path& lesson_index) {
  CheckedScript out;
  // The loader lives for this statement only and writes straight into out, which has to outlive
  // it.
  Loader(course_dir, built, out, lesson_index).load();
  // A lesson source that does not build is told alone: what the script's
  // checks would say of the lesson text follows from it.
  if (out.lesson.source_broken)
    std::erase_if(out.problems,
                  [&](const Problem& problem) { return problem.file != out.lesson.source_file; });
  std::stable_sort(out.problems.begin(), out.problems.end(),
                   [](const Problem& a, const Problem& b) {
                     return a.file != b.file ? a.file < b.file : a.line < b.line;
                   });
  return out;
}

}  // namespace controller

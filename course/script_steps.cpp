/*
 * Builds the course's list of steps: a title page, a questions step if the course has questions,
 * the scenario set-up, and then the script's own steps. The script is walked twice, first to give
 * each id its step number and then to read the steps, so a branch can name a step that stands
 * later. add puts each step into parallel lists that share one index. The course's title,
 * questions, prompts and colours must be in place before steps runs.
 */
#include "course/script_loader.h"

namespace controller::script_loading {

// --- The steps ---------------------------------------------------------------

void Loader::steps(const toml::table& script, bool lesson_ok) {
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
  // Centres the title in 78 columns: 20 characters get (78 - 20) / 2 = 29 spaces. The size is cast
  // to int so that a longer title gives a negative number, which max turns into 0, and not a huge
  // unsigned one.
  title.page.lines.push_back(std::string(static_cast<std::size_t>(std::max<int>(
                                             0, (78 - static_cast<int>(course.title.size())) / 2)),
                                         ' ') +
                             course.title);
  title.page.prompt = default_title_prompt;
  title.page.wait = Wait::space_or_quit;
  if (const toml::table* page = reader_.table(script, "title_page")) {
    reader_.only(*page,
                 {"page", "fold", "screen", "colour", "background", "row", "prompt", "wait", "face",
                  "face_at", "picture", "picture_at"},
                 "the title page");
    // A title_page table replaces the built-in page altogether, the centred course title included.
    title.page = Page{};
    title.page.wait = Wait::space_or_quit;
    read_page(*page, title.page, default_title_prompt);
  }
  add(std::move(title), 0);
  out_.step_titles.back() = "Title page";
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
  std::vector<const toml::table*> tables;
  for (const toml::node& node : *list) {
    const toml::table* table = node.as_table();
    if (!table) {
      reader_.fail(node, "step takes tables ([[step]])");
      continue;
    }
    if (const auto id = reader_.text(*table, "id")) {
      if (!is_name(*id))
        reader_.fail(key_line(*table, "id"),
                     "the step id " + in_quotes(*id) +
                         " is not a name of 1 to 40 letters, digits, \"_\", \"-\" and \".\"");
      else if (!ids_.emplace(*id, base + static_cast<int>(tables.size())).second)
        reader_.fail(key_line(*table, "id"), "a second step with the id " + in_quotes(*id));
    }
    // Pushed even when the id was refused, because the second pass adds one step per table and the
    // numbers must agree: with base 3, the third table is step 5.
    tables.push_back(table);
  }
  for (const toml::table* table : tables) {
    add(step(*table), ScriptReader::line_of(*table));
    out_.step_results.back() = results(*table);
    out_.step_titles.back() = step_title(*table, out_.course.steps.back());
  }
}

// The title is worked out before the step is moved from. Each list grows by one per call, so
// back() right afterwards reaches the new step in all of them.
void Loader::add(Step step, std::size_t line) {
  out_.step_titles.push_back(step_kind_name(step));
  out_.course.steps.push_back(std::move(step));
  out_.step_lines.push_back(line);
  out_.step_results.emplace_back();
}

Step Loader::step(const toml::table& table) {
  Step step;
  step.id = reader_.text(table, "id").value_or("");
  const std::size_t line = ScriptReader::line_of(table);
  int kinds = 0;
  // A key that is present adds 1, so kinds is the number of kinds the table claims.
  for (const std::string_view key : {"page", "run", "goto", "end"}) kinds += table.contains(key);
  if (kinds != 1) {
    reader_.fail(line, kinds == 0 ? "a step needs one of page, run, goto or end"
                                  : "a step takes only one of page, run, goto and end");
    // The caller still adds this step, with little more than its id, so that later steps keep
    // their numbers.
    return step;
  }
  for (const auto& [n, node] : reader_.numbered(table, "subst", 0, 30))
    if (const auto text = reader_.text(*node, "subst[" + std::to_string(n) + "]"))
      step.subst.emplace_back(n, *text);
  for (const auto& [n, node] : reader_.numbered(table, "status_table", 0, 63))
    if (const auto value = reader_.number(*node, "status_table[" + std::to_string(n) + "]"))
      step.status.emplace_back(n, *value);

  if (table.contains("page")) {
    reader_.only(
        table,
        {"id", "title", "subst", "status_table", "results", "page", "fold", "screen", "colour",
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
    // A value of another type was already reported by boolean, so just false is left to refuse.
    if (end && !*end) reader_.fail(key_line(table, "end"), "end takes true");
  }
  return step;
}

}  // namespace controller::script_loading

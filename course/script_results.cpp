/*
 * Works out how a step is named for the trainer and which cells count as the learner's results. An
 * entry of the results list is either a plain cell name or a table with a label and named values;
 * both end in result_cell, which looks the cell up. Entries that cannot be used are reported and
 * skipped.
 */
#include <charconv>

#include "course/script_loader.h"

namespace controller::script_loading {

// --- What a trainer reads of a step ------------------------------------------

// A step without a title or an id is named by what it is.
std::string Loader::step_kind_name(const Step& step) {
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

// A title that is absent or refused by the reader falls back to the id, then to the kind's name.
// An empty title is reported but still returned.
std::string Loader::step_title(const toml::table& table, const Step& step) {
  if (const auto title = reader_.text(table, "title", 60)) {
    if (title->empty()) reader_.fail(key_line(table, "title"), "title is empty");
    return *title;
  }
  return step.id.empty() ? step_kind_name(step) : step.id;
}

std::optional<Result> Loader::labelled_result(const toml::table& entry) {
  reader_.only(entry, {"cell", "label", "values"}, "a result");
  const auto name = reader_.text(entry, "cell");
  if (!name) {
    // A cell key that is present but unusable was already reported by text, so just its absence is
    // reported here.
    if (!entry.contains("cell")) reader_.fail(entry, "a result needs its cell");
    return std::nullopt;
  }
  auto result = result_cell(entry, *name);
  if (!result) return std::nullopt;
  if (const auto label = reader_.text(entry, "label", 60)) result->label = *label;
  if (const toml::table* values = reader_.table(entry, "values")) {
    // The loop below runs even after this problem, so mistakes inside values show up in the same
    // pass.
    if (result->type != CellType::number)
      reader_.fail(key_line(entry, "values"),
                   "values: " + in_quotes(*name) + " is a text cell; values name numbers");
    for (const auto& [key, node] : *values) {
      long long value = 0;
      const std::string_view digits = key.str();
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), value);
      // Read before the key is judged, so a bad key and a bad text in one entry are both reported.
      // With values = { 0 = "no", 1 = "yes" } the meanings become (0, "no") and (1, "yes"); a key
      // such as "1.5" stops at the point and is refused.
      const auto meaning = reader_.text(node, "values." + std::string(digits), 60);
      if (error != std::errc() || end != digits.data() + digits.size())
        reader_.fail(node, "values: " + in_quotes(std::string(digits)) + " is not a whole number");
      else if (meaning)
        result->meanings.emplace_back(value, *meaning);
    }
  }
  return result;
}

std::optional<Result> Loader::result_cell(const toml::node& node, const std::string& name) {
  const auto cell = cell_place(name);
  if (!cell) {
    reader_.fail(node, "results: " + in_quotes(name) + " is not a cell of the block" +
                           " (a number or text cell, an array element as name[i])");
    return std::nullopt;
  }
  return Result{name, cell->first, cell->second, name, {}};
}

// The cells a step names as the learner's results.
std::vector<Result> Loader::results(const toml::table& table) {
  // The result may be shorter than the script's list, so positions in the two need not match.
  std::vector<Result> found;
  const toml::array* list = reader_.array(table, "results");
  if (!list) return found;
  for (const toml::node& node : *list) {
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

}  // namespace controller::script_loading

/*
 * Compiles the condition and jump of a branch from a TOML table: the goto becomes a step number
 * through ids_, and the tested cell becomes an offset and type through cell_place. Problems go to
 * reader_ and the function carries on or returns, so a branch may be left partly filled. ids_ must
 * already hold the ids a goto may name, later steps included, because an id not yet in it is
 * reported as unknown.
 */
#include "course/script_loader.h"

namespace controller::script_loading {

// --- Branches ----------------------------------------------------------------

void Loader::read_branch(const toml::table& table, Branch& branch) {
  if (const auto target = reader_.text(table, "goto")) {
    const auto found = ids_.find(*target);
    if (found == ids_.end())
      reader_.fail(key_line(table, "goto"), "goto " + in_quotes(*target) + ": no step has that id");
    else
      branch.target = found->second;
  }
  const toml::node* when = table.get("when");
  // Collected before when is looked at, since a comparison without when is a problem too, while a
  // table with neither is an unconditional branch.
  std::vector<std::string_view> compares;
  for (const std::string_view key : {"equals", "not_equals", "at_least", "below"})
    if (table.contains(key)) compares.push_back(key);
  if (!when) {
    branch.compare = Compare::always;
    if (!compares.empty())
      reader_.fail(key_line(table, compares[0]),
                   std::string(compares[0]) + " needs when (the cell tested)");
    return;
  }
  // None leaves nothing to compare with and two would be ambiguous; past this point compares[0] is
  // the one key present.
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
  const toml::node& value = *table.get(op);
  branch.compare = op == "equals"       ? Compare::equals
                   : op == "not_equals" ? Compare::not_equals
                   : op == "at_least"   ? Compare::at_least
                                        : Compare::below;
  // The cell's type decides how the value is read: a text cell takes equals or not_equals with
  // text, a number cell takes any of the four with a number.
  if (branch.type == CellType::string) {
    if (branch.compare == Compare::at_least || branch.compare == Compare::below)
      reader_.fail(value, std::string(op) + " compares numbers; " + *name + " is a text cell");
    else if (const auto text = reader_.text(value, op))
      branch.text = *text;
  } else if (const auto number = reader_.number(value, op)) {
    branch.number = *number;
  }
}

std::optional<std::pair<std::size_t, CellType>> Loader::cell_place(std::string_view name) {
  std::string_view base = name;
  int element = -1;
  if (const auto open = name.find('['); open != std::string_view::npos) {
    if (!name.ends_with(']')) return std::nullopt;
    base = name.substr(0, open);
    // For "score[12]", open is 5 and size 9, so 9 - 5 - 2 = 2 characters remain: "12".
    const std::string_view digits = name.substr(open + 1, name.size() - open - 2);
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), element);
    // Both tests are needed: from_chars fails on "[]", but on "[1x]" it succeeds and stops at the
    // x.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  }
  const frame::CellInfo* info = frame::find_cell(base);
  if (!info || info->kind == frame::CellKind::bytes) return std::nullopt;
  if (info->array != (element >= 0)) return std::nullopt;
  if (element >= info->count) return std::nullopt;
  // Elements stand 4 bytes apart: with info->at 100, [2] gives 108. A plain cell leaves element at
  // -1, which max turns into no shift.
  const std::size_t at = info->at + 4 * static_cast<std::size_t>(std::max(element, 0));
  return std::pair{at, info->kind == frame::CellKind::string ? CellType::string : CellType::number};
}

}  // namespace controller::script_loading

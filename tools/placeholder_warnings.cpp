/*
 * Walks the steps of a checked course once, in order, and warns where a text shows a placeholder
 * that has nothing to show yet. Two sets of ten flags, one for each digit, carry the state from
 * step to step: the digits that have a text by now, and those already warned about. A step's
 * presets are marked before its own text is checked, so a page may show what it sets itself. What
 * text-entry fills in counts from the next step on.
 */
#include "tools/placeholder_warnings.h"

#include <array>
#include <cstdlib>
#include <string>

namespace tools {

namespace {

using Set = std::array<bool, 10>;

// The digits of the placeholders ("&3") in a text.
Set used_in(const std::string& text) {
  Set used{};
  // The search goes on one character after each &, so "&&3" still gives 3. Only one digit is read:
  // "&12" counts as &1, and an & at the end of the text counts as nothing.
  for (std::size_t q = text.find('&'); q != std::string::npos; q = text.find('&', q + 1))
    if (q + 1 < text.size() && text[q + 1] >= '0' && text[q + 1] <= '9')
      used[static_cast<std::size_t>(text[q + 1] - '0')] = true;
  return used;
}

// The scenario cell scenario-setup turns into each subst element (0: none).
constexpr std::array<int, 10> scenario_of{0, 0, 8, 3, 1, 6, 0, 0, 2, 0};

}  // namespace

void check_placeholders(const controller::CheckedScript& checked,
                        std::vector<controller::Problem>& warnings) {
  const controller::Course& course = checked.course;
  Set set{};
  set[6] = set[7] = true;  // the pronoun and the offer word
  // A question for cell 8 sets &2 and one for cell 3 sets &3. The test for 0 keeps digits without
  // a cell from matching a question whose cell is 0.
  for (const controller::Question& question : course.questions)
    for (std::size_t d = 0; d < scenario_of.size(); ++d)
      if (scenario_of[d] != 0 && scenario_of[d] == question.cell) set[d] = true;
  Set warned{};
  const auto check = [&](const std::string& text, std::size_t line, const std::string& where) {
    const Set used = used_in(text);
    for (std::size_t d = 0; d < used.size(); ++d) {
      // `warned` outlives the single check, so a digit is reported at the first text that shows it
      // and then stays quiet for the rest of the course.
      if (!used[d] || set[d] || warned[d]) continue;
      warned[d] = true;
      warnings.push_back({checked.script_file, line,
                          where + " shows &" + std::to_string(d) +
                              " before any step sets it: no question, preset or program "
                              "before this step gives subst(" +
                              std::to_string(d) + ") a text, and it shows as nothing"});
    }
  };
  for (std::size_t i = 0; i < course.steps.size(); ++i) {
    const controller::Step& step = course.steps[i];
    const std::size_t line = i < checked.step_lines.size() ? checked.step_lines[i] : 0;
    // This comes before the line test below, so presets of steps without a script line count too.
    // Digits outside 0 to 9 are passed over, as they would index past the flags.
    for (const auto& [d, text] : step.subst)
      if (d >= 0 && d < 10) set[static_cast<std::size_t>(d)] = true;
    if (line == 0) continue;  // the steps the controller adds itself
    if (step.kind == controller::StepKind::page) {
      for (const std::string& text : step.page.lines) check(text, line, "the page");
      continue;
    }
    if (step.kind != controller::StepKind::run) continue;
    const controller::Run& run = step.run;
    if (run.program == "dialogue-review" || run.program == "classification-drill" ||
        run.program == "face-selection") {
      const auto& records = checked.lesson.records;
      // A last_record of 0 means a single record: first 5 and last 0 check record 5 alone. Records
      // count from 1, so a first_record of 0 checks none, and a range past the end stops at the
      // last record there is.
      const int last = run.last_record > 0 ? run.last_record : run.first_record;
      for (int r = run.first_record; r >= 1 && r <= last && r <= static_cast<int>(records.size());
           ++r)
        check(records[static_cast<std::size_t>(r - 1)], line, run.program);
    }
    if (run.program == "text-entry") {
      // The second argument is the number of fields: 1 sets &8, and 2 sets &8 and &9. A larger
      // number stops there, at the end of the ten flags.
      const int fields = std::atoi(run.args[1].c_str());
      for (int n = 0; n < fields && 8 + n < 10; ++n) set[static_cast<std::size_t>(8 + n)] = true;
    } else if (run.program == "face-selection") {
      set[6] = set[7] = true;
    } else if (run.program == "visit-counter") {
      set[6] = true;
    }
  }
}

}  // namespace tools

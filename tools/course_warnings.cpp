// The warning passes of `course check`: the layout of the lesson texts in
// each program run of a course the controller accepts, and the scenario texts
// the printed report centres on its cover page.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "course/layout_check.h"
#include "course/page_text.h"
#include "frame/block.h"
#include "tools/course_check.h"
#include "tools/placeholder_warnings.h"
#include "tools/wait_warnings.h"

namespace tools {

namespace {

constexpr std::size_t pronoun_length = 3;     // "he", "she", "his", "her"
constexpr std::size_t offer_word_length = 7;  // "product", "service"
constexpr std::size_t count_length = 4;       // the visit count as text, " 12"
constexpr std::size_t cover_field = 45;       // the report's cover page fields

// The longest answer each scenario cell can hold: its question's length, or
// its longest choice; 0 for a cell no question asks.
std::array<std::size_t, 10> scenario_lengths(const controller::Course& course) {
  std::array<std::size_t, 10> lengths{};
  for (const controller::Question& question : course.questions) {
    std::size_t longest = static_cast<std::size_t>(question.length);
    if (!question.choices.empty()) {
      longest = 0;
      for (const std::string& choice : question.choices) longest = std::max(longest, choice.size());
    }
    if (question.cell >= 1 && question.cell <= 9)
      lengths[static_cast<std::size_t>(question.cell)] = longest;
  }
  return lengths;
}

// The longest text each subst element can hold anywhere in the course: what
// scenario-setup makes of the scenario cells, the presets of the steps and
// what text-entry, face-selection and visit-counter write.
authoring::SubstLengths subst_lengths(const controller::Course& course) {
  const std::array<std::size_t, 10> scenario = scenario_lengths(course);
  authoring::SubstLengths lengths{};
  auto grow = [&](int d, std::size_t length) {
    if (d >= 0 && d < static_cast<int>(lengths.size()))
      lengths[static_cast<std::size_t>(d)] = std::max(lengths[static_cast<std::size_t>(d)], length);
  };
  grow(2, scenario[8]);
  grow(3, scenario[3]);
  grow(4, scenario[1]);
  grow(5, scenario[6]);
  grow(6, pronoun_length);
  grow(7, offer_word_length);
  grow(8, scenario[2]);
  for (const controller::Step& step : course.steps) {
    for (const auto& [d, text] : step.subst) grow(d, text.size());
    if (step.kind != controller::StepKind::run) continue;
    const controller::Run& run = step.run;
    if (run.program == "text-entry") {
      const int fields = std::atoi(run.args[1].c_str());
      for (int n = 0; n < fields && 4 + 3 * n < controller::module_args; ++n)
        grow(8 + n, static_cast<std::size_t>(std::max(
                        0, std::atoi(run.args[static_cast<std::size_t>(4 + 3 * n)].c_str()))));
    } else if (run.program == "face-selection") {
      grow(6, pronoun_length);
      grow(7, pronoun_length);
    } else if (run.program == "visit-counter") {
      grow(6, count_length);
    }
  }
  return lengths;
}

// The placeholders of a page's lines, as "&3 as 30 characters, &6 as 3".
std::string placeholders(const std::vector<std::string>& lines,
                         const authoring::SubstLengths& subst) {
  std::array<bool, 10> seen{};
  for (const std::string& line : lines)
    for (std::size_t q = line.find('&'); q != std::string::npos; q = line.find('&', q + 1))
      seen[q + 1 < line.size() && line[q + 1] >= '0' && line[q + 1] <= '9'
               ? static_cast<std::size_t>(line[q + 1] - '0')
               : 0] = true;
  std::string out;
  for (std::size_t d = 0; d < seen.size(); ++d)
    if (seen[d])
      out += (out.empty() ? "&" : ", &") + std::to_string(d) + " as " + std::to_string(subst[d]) +
             " characters";
  return out;
}

// A page that the controller accepts can still run past its last row once
// its placeholders are filled: the controller then stops its text at row 24.
void check_page(const controller::Page& page, const authoring::SubstLengths& subst,
                const std::string& file, std::size_t line,
                std::vector<controller::Problem>& warnings) {
  frame::Block block;
  for (std::size_t d = 0; d < subst.size(); ++d)
    block.set(frame::cells::subst[static_cast<int>(d)],
              std::string(std::min(subst[d], frame::max_string_length), 'x'));
  const int shown = static_cast<int>(controller::page_lines(block, page).size());
  const int last_row = page.prompt.empty() ? 24 : 23;
  if (page.row + shown - 1 > last_row)
    warnings.push_back({file, line,
                        "the page's text takes " + std::to_string(shown) + " lines from row " +
                            std::to_string(page.row) + " and runs past row " +
                            std::to_string(last_row) + " with its placeholders at their longest (" +
                            placeholders(page.lines, subst) + ")"});
}

}  // namespace

std::vector<controller::Problem> course_warnings(const controller::CheckedScript& checked) {
  const controller::Course& course = checked.course;
  const controller::LessonInfo& info = checked.lesson;
  authoring::LessonRecords lesson;
  lesson.file = info.source_file.empty() ? info.file : info.source_file;
  lesson.records = info.records;
  if (!info.source_file.empty()) lesson.lines = info.source_lines;
  const authoring::SubstLengths subst = subst_lengths(course);
  const std::array<std::size_t, 10> scenario = scenario_lengths(course);

  std::vector<controller::Problem> warnings;
  for (std::size_t i = 0; i < course.steps.size(); ++i) {
    const controller::Step& step = course.steps[i];
    const std::size_t line = i < checked.step_lines.size() ? checked.step_lines[i] : 0;
    if (line == 0) continue;  // the steps the controller adds itself
    if (step.kind == controller::StepKind::page)
      check_page(step.page, subst, checked.script_file, line, warnings);
    if (step.kind != controller::StepKind::run) continue;
    authoring::LayoutRun run;
    run.program = step.run.program;
    std::copy(step.run.args.begin(), step.run.args.end(), run.args.begin());
    run.first_record = step.run.first_record;
    run.last_record = step.run.last_record;
    const std::vector<std::uint8_t>& picture = step.run.shared_picture;
    if (step.run.has_shared_picture && picture.size() >= 4) {
      run.shared_picture_width = (picture[0] | (picture[1] << 8)) / 2;
      run.shared_picture_height = picture[2] | (picture[3] << 8);
    }
    if (run.program == "picture-set-page") {
      const std::array<const char*, 4> names{"vagu.scr", "spec.scr", "cont.scr", "nega.scr"};
      for (std::size_t k = 0; k < names.size(); ++k)
        if (const auto size = checked.picture_sizes.find(names[k]);
            size != checked.picture_sizes.end()) {
          run.set_picture_widths[k] = size->second.first;
          run.set_picture_heights[k] = size->second.second;
        }
    }
    run.script_file = checked.script_file;
    run.script_line = line;
    for (authoring::LayoutWarning& w : authoring::check_layout(run, lesson, subst))
      warnings.push_back({std::move(w.file), w.line, std::move(w.text)});
    if (run.program == "sales-call-report") {
      const std::size_t name = scenario[4] + 1 + scenario[5];
      if (name > cover_field || scenario[6] > cover_field)
        warnings.push_back(
            {checked.script_file, line,
             "sales-call-report: the cover page centres scenario_4 and scenario_5 (joined by a "
             "blank) and scenario_6 in fields of 45 characters; the questions allow " +
                 std::to_string(std::max(name, scenario[6])) + ", and the rest is cut"});
    }
  }
  check_waits(checked, warnings);
  check_placeholders(checked, warnings);
  warnings.insert(warnings.end(), checked.warnings.begin(), checked.warnings.end());
  return warnings;
}

}  // namespace tools

// The warning pass over the waits of a course: a wait must tell the learner
// which key goes on.
#include "tools/wait_warnings.h"

#include <string>

#include "platform/cp437.h"

namespace tools {

namespace {

// Whether a prompt says something in words: it holds a word of two letters
// or more ("Press SPACE", "Go on"), not a lone symbol or letter ("»", "Q").
bool in_words(const std::string& prompt) {
  std::size_t run = 0;
  for (const char c : prompt) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    run = letter ? run + 1 : 0;
    if (run >= 2) return true;
  }
  return false;
}

const char* key_of(controller::Wait wait) {
  switch (wait) {
    case controller::Wait::space:
    case controller::Wait::space_or_quit:
      return "Space";
    case controller::Wait::any:
      return "a key";
    case controller::Wait::none:
      break;
  }
  return "";
}

// `prompt` and `key` name the keys in messages ("exit_prompt", "exit_wait").
void check_prompt(const std::string& prompt, controller::Wait wait, const char* prompt_key,
                  const char* wait_key, const std::string& file, std::size_t line,
                  std::vector<controller::Problem>& warnings) {
  if (wait == controller::Wait::none) return;
  if (prompt.empty()) {
    warnings.push_back({file, line,
                        std::string(wait_key) + " without " + prompt_key +
                            ": the learner waits at a screen that does not say so; give " +
                            prompt_key + " in words, such as \"Press SPACE to go on\""});
  } else if (!in_words(prompt)) {
    warnings.push_back({file, line,
                        std::string(prompt_key) + " \"" + platform::cp437_to_utf8(prompt) +
                            "\" is no word: a learner who must press " + key_of(wait) +
                            " to go on is not told so, and may press something else; say it "
                            "in words, such as \"Press SPACE to go on\""});
  }
}

}  // namespace

void check_waits(const controller::CheckedScript& checked,
                 std::vector<controller::Problem>& warnings) {
  const controller::Course& course = checked.course;
  for (std::size_t i = 0; i < course.steps.size(); ++i) {
    const std::size_t line = i < checked.step_lines.size() ? checked.step_lines[i] : 0;
    if (line == 0) continue;  // the steps the controller adds itself
    const controller::Step& step = course.steps[i];
    if (step.kind == controller::StepKind::run)
      check_prompt(step.run.exit_prompt,
                   static_cast<controller::Wait>(step.run.exit_pause_mode & 15), "exit_prompt",
                   "exit_wait", checked.script_file, line, warnings);
    else if (step.kind == controller::StepKind::page)
      check_prompt(step.page.prompt, step.page.wait, "prompt", "wait", checked.script_file, line,
                   warnings);
  }
}

}  // namespace tools

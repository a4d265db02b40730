/*
 * Reads the [[question]] tables into out_.course.questions, then checks that the answer fields fit
 * the screen. The width check is a second pass because it uses the longest question text, known
 * only once the list has been read. A table with problems is still added, with fallback values, so
 * that later checks can run on it; an entry that is not a table is skipped.
 */
#include "course/script_loader.h"

namespace controller::script_loading {

// --- The scenario questions --------------------------------------------------

void Loader::questions(const toml::table& script) {
  const toml::array* list = reader_.array(script, "question");
  if (!list) return;
  // Indexed by the cell's digit, 1 to 9; slot 0 stays unused.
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
      // "scenario_" is 9 characters, so a valid name has exactly 10 and its digit is at index 9.
      // The length is tested first, which makes that index valid and rules out "scenario_10".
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
      // A refused name still gets cell 1, keeping the number within 1 to 9; the problem is already
      // recorded.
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
    // Read ahead of the default and the choices because it limits the length of both.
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
      // True when no choice contains a lowercase letter a to z: "YES" and "NO" set it, while a
      // single "Yes" among them clears it.
      question.fold =
          std::none_of(question.choices.begin(), question.choices.end(), [](const std::string& c) {
            return std::any_of(c.begin(), c.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
          });
      // Letter case counts here, so the default "yes" is refused when the choice is "YES". An
      // empty default is allowed.
      if (!question.fallback.empty() && std::find(question.choices.begin(), question.choices.end(),
                                                  question.fallback) == question.choices.end())
        reader_.fail(key_line(*q, "default"),
                     "the default " + in_quotes(question.fallback) + " is not one of the choices");
    }
    // Must come before the move below, which may leave question.ask empty.
    longest = std::max(longest, question.ask.size());
    out_.course.questions.push_back(std::move(question));
    // Grows in step with the questions, so the width check can find a question's line by the same
    // index.
    question_lines_.push_back(line);
  }
  for (std::size_t i = 0; i < out_.course.questions.size(); ++i) {
    // The last column of the answer, with the field placed after the longest question. A
    // 40-character question and a length of 36 give 3 + 40 + 2 + 36 - 1 = 80, which fits; a length
    // of 37 gives 81 and is reported, even for a question whose own text is short.
    const int end = 3 + static_cast<int>(longest) + 2 + out_.course.questions[i].length - 1;
    if (end > 80)
      reader_.fail(question_lines_[i], "the answer field runs to column " + std::to_string(end) +
                                           " of an 80-column screen; shorten the question or "
                                           "the length");
  }
}

}  // namespace controller::script_loading

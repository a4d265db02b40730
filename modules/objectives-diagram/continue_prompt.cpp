/*
 * Shows the chosen prompt and blocks until Space, ignoring other keys; waiting keys are dropped
 * first, so typing ahead cannot pass it.
 */
#include "continue_prompt.h"

#include <string>

namespace objectives_diagram {

void continue_prompt(frame::Console& console, const frame::Block& block) {
  console.discard_waiting_keys();
  const std::string prompt =
      block.str(frame::cells::prompt_list[block.integer(frame::cells::prompt_index)]);
  // 11 characters start in column 28.
  const int column = 39 - static_cast<int>(prompt.size());
  console.locate(25, column);
  console.print(prompt);
  while (console.wait_key() != " ") {
  }
  console.locate(25, column);
  console.print(std::string(prompt.size(), ' '));
}

}  // namespace objectives_diagram

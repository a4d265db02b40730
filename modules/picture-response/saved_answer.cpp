#include "modules/picture-response/saved_answer.h"

namespace picture_response {

std::vector<std::string> fold_saved_answer(std::string_view answer) {
  std::vector<std::string> lines{std::string(answer)};
  constexpr std::size_t width = saved_answer_width;
  while (lines.back().size() > width) {
    std::string& last = lines.back();
    // The blank itself stays at the end of the line it closes.
    const std::size_t blank = last.find_last_of(' ', width - 1);
    const std::size_t keep = blank == std::string::npos ? width : blank + 1;
    std::string rest = last.substr(keep);
    last.resize(keep);
    lines.push_back(std::move(rest));
  }
  return lines;
}

}  // namespace picture_response

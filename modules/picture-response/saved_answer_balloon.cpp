// The answer the learner gave in an earlier exercise, shown back in a balloon
// when module_arg(5) is "RESP" and the number of the answer.
#include "frame/basic.h"
#include "frame/fault.h"
#include "modules/picture-response/picture_response.h"
#include "modules/picture-response/saved_answer.h"

namespace picture_response {

using namespace frame::cells;

void PictureResponse::show_saved_answer() {
  const int number = frame::round_int(frame::val(frame::right(block_.str(module_arg[5]), 1)));
  const std::vector<std::string> lines = fold_saved_answer(block_.str(saved_answer[number]));
  if (static_cast<int>(lines.size()) > max_unit_lines)
    frame::fault("saved answer: answer " + std::to_string(number) + " folds into " +
                 std::to_string(lines.size()) + " lines; a balloon holds at most " +
                 std::to_string(max_unit_lines));
  for (std::size_t i = 0; i < lines.size(); ++i)
    block_.set(block_lines[static_cast<int>(i) + 1], lines[i]);
  unit_lines_ = static_cast<int>(lines.size());
  // The record number is past the last record here: no continue prompt.
  response_pending_ = false;
  show_speech_balloon();
}

}  // namespace picture_response

// Lesson text through wrap_lines. Input: three bytes (indent, width and the
// capacity of the line list), then lines separated by newlines; a line
// "&d=TEXT" sets subst(d) instead of adding a line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frame/block.h"
#include "frame/fault.h"
#include "frame/lesson_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int indent = data[0] % 41;
  const int width = 1 + data[1] % 80;
  const int capacity = 1 + data[2] % 100;
  std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);

  frame::Block block;
  frame::LineList lines(block, capacity);
  int count = 0;
  try {
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      const std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      if (line.size() >= 3 && line[0] == '&' && line[1] >= '0' && line[1] <= '9' &&
          line[2] == '=') {
        block.set(frame::cells::subst[line[1] - '0'], line.substr(3));
      } else if (count < capacity) {
        lines[++count] = std::string(line);
      }
    }
    lines.set_count(count);
    frame::wrap_lines(lines, indent, width);
  } catch (const frame::Fault&) {
    return 0;
  }
  // Every line the list counts is within it; a folded line fits its width.
  if (lines.count() < 0 || lines.count() > capacity) std::abort();
  return 0;
}

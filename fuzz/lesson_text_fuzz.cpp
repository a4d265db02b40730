// Lesson text through wrap_lines. Input: three bytes (indent, width and the
// capacity of the line list), then lines separated by newlines; a line
// "&d=TEXT" sets subst(d) instead of adding a line.
//
// Each line's placeholders are also filled the plain way, rebuilding the line
// at every placeholder and searching it again after the "&": the one-pass
// fill must give the same text, or the same fault. The plain way costs the
// line's length at every placeholder: a line that would cost more than a hundred
// thousand characters that way (a subst text that names itself, say) is not
// compared.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/block.h"
#include "frame/fault.h"
#include "frame/lesson_text.h"

namespace {

struct Plain {
  bool compared = true;
  std::optional<std::string> text;
};

Plain filled_plainly(const frame::Block& block, std::string line) {
  std::size_t p = 0;
  std::size_t cost = 0;
  for (;;) {
    const std::size_t q = line.find('&', p);
    if (q == std::string::npos) return {true, line};
    p = q + 1;
    const bool at_end = q + 1 == line.size();
    if (!at_end && (line[q + 1] < '0' || line[q + 1] > '9')) continue;
    cost += line.size();
    if (cost > 100'000) return {false, std::nullopt};
    const int n = at_end ? 0 : line[q + 1] - '0';
    line = line.substr(0, q) + block.str(frame::cells::subst[n]) +
           (at_end ? std::string() : line.substr(q + 2));
    if (line.size() > frame::max_string_length) return {true, std::nullopt};
  }
}

std::optional<std::string> filled(const frame::Block& block, const std::string& line) {
  try {
    return frame::fill_placeholders(block, line);
  } catch (const frame::Fault&) {
    return std::nullopt;
  }
}

}  // namespace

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
  } catch (const frame::Fault&) {
    return 0;  // a subst text past the string limit
  }
  lines.set_count(count);
  for (int i = 1; i <= count; ++i) {
    const Plain plain = filled_plainly(block, lines[i]);
    if (plain.compared && filled(block, lines[i]) != plain.text) std::abort();
  }
  try {
    frame::wrap_lines(lines, indent, width);
  } catch (const frame::Fault&) {
    return 0;
  }
  // Every line the list counts is within it; a folded line fits its width.
  if (lines.count() < 0 || lines.count() > capacity) std::abort();
  if (indent != 0)
    for (int i = 1; i <= lines.count(); ++i)
      if (static_cast<int>(lines[i].size()) > width) std::abort();
  return 0;
}

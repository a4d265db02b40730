#include "frame/lesson_text.h"

#include "frame/basic.h"

namespace frame {

bool is_blank(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code == 32 || code > 228;
}

LineList::LineList(Block& block, int capacity)
    : block_(block), capacity_(capacity), lines_(static_cast<std::size_t>(capacity) + 1) {}

void LineList::check(int i) const {
  if (i < 0 || i > capacity_)
    fault("line list: line " + std::to_string(i) + " is beyond the " + std::to_string(capacity_) +
          " lines the list holds");
}

std::string& LineList::operator[](int i) {
  check(i);
  return lines_[static_cast<std::size_t>(i)];
}

const std::string& LineList::operator[](int i) const {
  check(i);
  return lines_[static_cast<std::size_t>(i)];
}

int LineList::count() const {
  return block_.integer(cells::line_count);
}

void LineList::set_count(int count) {
  if (count > capacity_)
    fault("line list: " + std::to_string(count) + " lines do not fit the " +
          std::to_string(capacity_) + " lines the list holds");
  block_.set(cells::line_count, count);
}

std::string fill_placeholders(const Block& block, std::string line) {
  std::size_t p = 0;
  for (;;) {
    const std::size_t q = line.find('&', p);
    if (q == std::string::npos) break;
    p = q + 1;
    const std::string c = q + 1 < line.size() ? line.substr(q + 1, 1) : std::string();
    if (c.empty() || (c[0] >= '0' && c[0] <= '9')) {
      const int n = c.empty() ? 0 : c[0] - '0';
      const std::string after = q + 2 <= line.size() ? line.substr(q + 2) : std::string();
      line = line.substr(0, q) + block.str(cells::subst[n]) + after;
      if (line.size() > max_string_length) fault("wrap_lines: a line grew past the string limit");
    }
  }
  return line;
}

namespace {

bool only_spaces(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

// Characters from position `from` (1-based) on.
std::string from_position(const std::string& text, int from) {
  return mid(text, from);
}

}  // namespace

void wrap_lines(LineList& lines, int indent, int width) {
  if (indent == 0) return;
  const int entry_count = lines.count();
  for (int i = 1; i <= entry_count; ++i) lines[i] = fill_placeholders(lines.block(), lines[i]);

  const std::string lead(static_cast<std::size_t>(indent - 1), ' ');
  for (int i = 1; i <= lines.count(); ++i) {
    std::string& line = lines[i];
    std::size_t end = line.size();
    while (end > 0 && is_blank(line[end - 1])) --end;
    if (end > 0) line.resize(end);
    if (static_cast<int>(line.size()) <= width) continue;

    std::string rest;
    int k = width;
    while (k > indent && !is_blank(line[static_cast<std::size_t>(k - 1)])) --k;
    if (k > indent) {
      rest = from_position(line, k);
      line = left(line, k - 1);
    } else {
      rest = " " + from_position(line, width + 1);
      line = left(line, width);
    }

    const int count = lines.count();
    if (i == count) {
      if (only_spaces(rest)) rest.clear();
      lines.set_count(count + 1);
      lines[i + 1] = lead + rest;
      continue;
    }
    std::string& next = lines[i + 1];
    const auto at = [&](int position) {
      return position <= static_cast<int>(next.size())
                 ? next[static_cast<std::size_t>(position - 1)]
                 : ' ';
    };
    const bool c1_blank = is_blank(at(indent));
    const bool c2_blank = is_blank(at(indent + 1));
    if (!c1_blank) {
      if (only_spaces(rest)) rest.clear();
      next = left(next, indent - 1) + rest + " " + from_position(next, indent);
    } else if (c2_blank) {
      lines.set_count(count + 1);
      for (int j = count; j >= i + 1; --j) lines[j + 1] = lines[j];
      lines[i + 1] = lead + rest;
    } else {
      if (only_spaces(rest)) rest.clear();
      next = left(next, indent - 1) + rest + from_position(next, indent);
    }
  }
}

}  // namespace frame

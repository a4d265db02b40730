#include "frame/lesson_text.h"

#include <array>
#include <optional>
#include <string_view>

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

// The placeholders are filled in one pass from left to right: the text put in
// for a placeholder is scanned again from its second character on, followed
// by the rest of the line, as if the line were rebuilt and searched again
// after the "&". The pieces still to scan wait on a stack, so that a long
// line with many placeholders costs its length, not its length squared.
std::string fill_placeholders(const Block& block, std::string line) {
  if (line.find('&') == std::string::npos) return line;
  std::array<std::optional<std::string>, 10> texts;               // subst(0) to subst(9) as read
  std::vector<std::string_view> pending{std::string_view(line)};  // the top is scanned first
  std::size_t length = line.size();  // of the line as it stands after each placeholder
  std::string out;
  bool copy_next = false;  // the character where a placeholder was is not searched
  const auto drop_empty = [&] {
    while (!pending.empty() && pending.back().empty()) pending.pop_back();
  };
  for (;;) {
    drop_empty();
    if (pending.empty()) break;
    std::string_view& piece = pending.back();
    if (copy_next) {
      out += piece.front();
      piece.remove_prefix(1);
      copy_next = false;
      continue;
    }
    const std::size_t q = piece.find('&');
    if (q == std::string_view::npos) {
      out += piece;
      pending.pop_back();
      continue;
    }
    out += piece.substr(0, q);
    piece.remove_prefix(q + 1);
    drop_empty();
    const bool at_end = pending.empty();
    const bool digit = !at_end && pending.back().front() >= '0' && pending.back().front() <= '9';
    if (!at_end && !digit) {
      out += '&';  // "&" and anything but a digit stays as it is
      continue;
    }
    const int n = digit ? pending.back().front() - '0' : 0;
    if (digit) pending.back().remove_prefix(1);
    std::optional<std::string>& text = texts[static_cast<std::size_t>(n)];
    if (!text) text = block.str(cells::subst[n]);
    length = length - (digit ? 2 : 1) + text->size();
    if (length > max_string_length) fault("wrap_lines: a line grew past the string limit");
    pending.push_back(*text);
    copy_next = true;
  }
  return out;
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

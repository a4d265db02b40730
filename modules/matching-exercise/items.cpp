/*
 * Turns lesson records into the answer key and a table of item lines in one forward pass.
 * read_key_text moves the shared record counter to the first ">" record and read_matching_text
 * goes on from there, so the key must be read first. Both columns share one line array, and items
 * are kept as start lines into it.
 */
#include "items.h"

#include <algorithm>

#include "frame/basic.h"
#include "frame/fault.h"

namespace matching {
namespace {

constexpr char block_end = '>';

bool all_blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

char marker(const std::string& record) {
  return record.empty() ? ' ' : record[0];
}

std::string column_name(int c) {
  return c == column_a ? "A" : "B";
}

void set_start(ItemTable& items, int c, int p, int line) {
  if (p > max_items)
    frame::fault("matching items: column " + column_name(c) + " has more than " +
                 std::to_string(max_items) + " items");
  items.start[static_cast<std::size_t>(c)][static_cast<std::size_t>(p)] = line;
}

std::string read_key_text(const RecordReader& read_record, int& record) {
  std::string key_text;
  for (;; ++record) {
    const std::string raw = read_record(record);
    if (marker(raw) == block_end) break;
    // The three parts cover characters 1, 2 to 37 and 38 to 40, so a pair may be split across two
    // records.
    key_text += frame::left(raw, 1) + clean_text(raw) + frame::mid(raw, 38, 3);
  }
  return key_text + ",";
}

}  // namespace

std::string clean_text(const std::string& record) {
  std::string text = frame::mid(record, 2, 36);
  for (char& c : text)
    if (static_cast<unsigned char>(c) > 128) c = ' ';
  return text;
}

MatchingText read_matching_text(const RecordReader& read_record, int first_record,
                                int last_record) {
  MatchingText text;
  int record = first_record + 2;
  text.key = parse_answer_key(read_key_text(read_record, record));

  ItemTable& items = text.items;
  int k = 0;
  int column = column_a;
  int p = 1;
  set_start(items, column_a, 1, 1);
  items.first_line[column_a] = 1;
  bool first = true;
  bool blank_seen = false;
  for (; record <= last_record; ++record) {
    const std::string raw = read_record(record);
    const std::string field = clean_text(raw);
    if (++k > max_lines)
      frame::fault("matching items: record " + std::to_string(record) + " would be item line " +
                   std::to_string(k) + "; the items hold " + std::to_string(max_lines) + " lines");
    items.line[static_cast<std::size_t>(k)] = field;
    // The first record read here is the ">" that ended the key; it opens column A and must not
    // switch to column B.
    if (marker(raw) == block_end && !first) {
      column = column_b;
      p = 1;
      set_start(items, column_b, 1, k);
      items.last_line[column_a] = k - 1;
      items.first_line[column_b] = k;
      // A blank line that closes column A must not count for column B, or its first line would
      // become item 2.
      blank_seen = false;
    }
    if (all_blank(field)) blank_seen = true;
    if (blank_seen && !all_blank(field)) {
      ++p;
      blank_seen = false;
      set_start(items, column, p, k);
    }
    first = false;
  }
  items.count = p;
  if (items.count > max_pairs)
    frame::fault("matching items: column B has " + std::to_string(items.count) +
                 " items, but the answer key holds at most " + std::to_string(max_pairs) +
                 " pairs");
  set_start(items, column_a, items.count + 1, items.last_line[column_a] + 1);
  items.last_line[column_b] = k - 1;
  set_start(items, column_b, items.count + 1, k);
  return text;
}

}  // namespace matching

// The matching exercise: the program's own reader splits the records into
// the answer key and the two columns; each column shows one item line a row
// (characters 2 to 37 of a record) between its first and last row.
#include <algorithm>

#include "course/layout_context.h"
#include "frame/basic.h"
#include "frame/fault.h"
#include "modules/matching-exercise/items.h"

namespace authoring::layout {

namespace {

// Checks the run in the order of its records: titles, answer key, then the items of both columns.
// The program's own reader supplies the item table and the key, while key_end, found separately,
// ties the table's line numbers back to lesson records for the warnings. The first argument
// chooses between two screen layouts, which differ in their rows and in whether headings and
// titles are checked.
constexpr int heading_width = 36;

// Both rows are inclusive, so rows 8 to 20 hold 13 lines.
struct Column {
  int first_row = 0;
  int last_row = 0;
};

void check_characters(Context& context, int record, const std::string& what) {
  const std::string& text = context.record(record);
  const std::string lost = lost_after(text, 37);
  if (!lost.empty())
    context.warn(record,
                 what + " shows characters 2 to 37 of a record; " + quoted(lost) + " is cut");
  // Starts at index 1 because the first character of a record is not shown; index 36 is character
  // 37. The loop ends at the first character found, giving at most one such warning per record.
  for (std::size_t i = 1; i < std::min<std::size_t>(37, text.size()); ++i)
    if (static_cast<unsigned char>(text[i]) > 128) {
      context.warn(record, what + " shows every character above code 128 as a blank");
      break;
    }
  context.warn_unfilled(record, text, what);
}

}  // namespace

void check_matching_exercise(Context& context) {
  const bool text80 = context.arg(1) == "80";
  if (text80)
    for (int i = 2; i <= 3; ++i)
      if (context.arg(i).size() > heading_width)
        context.warn_run("the heading of column " + std::string(i == 2 ? "A" : "B") +
                         " (module_arg(" + std::to_string(i) +
                         ")) is longer than 36 characters: the program stops with a fault");
  // Only this layout has its first two records checked as titles, though the key is looked for
  // after two records in both layouts.
  if (text80)
    for (int r = context.first(); r <= context.first() + 1; ++r) {
      const std::string& title = context.record(r);
      if (std::any_of(title.begin(), title.end(),
                      [](char c) { return static_cast<unsigned char>(c) > 128; }))
        context.warn(r, "the title shows every character above code 128 as a blank");
      context.warn_unfilled(r, title, "the title");
    }
  // Nothing here limits the search to the run's last record; if the file has no further ">"
  // record, context.record ends it by throwing PastTheEnd.
  int key_end = context.first() + 2;
  while (context.record(key_end).front() != '>') ++key_end;

  matching::MatchingText text;
  // A fault from the reader leaves no item table to check, so its message is passed on as a
  // warning. PastTheEnd is not a frame::Fault and is not caught here.
  try {
    text = matching::read_matching_text([&](int n) { return context.record(n); }, context.first(),
                                        context.last());
  } catch (const frame::Fault& fault) {
    context.warn_run(std::string("stops with a fault: ") + fault.what());
    return;
  }
  const matching::ItemTable& items = text.items;
  // The first entry is a filler, so that the column constants can serve directly as indexes.
  const std::array<Column, 3> columns =
      text80 ? std::array<Column, 3>{Column{}, Column{8, 20}, Column{8, 20}}
             : std::array<Column, 3>{Column{}, Column{2, 11}, Column{14, 23}};
  for (int c = matching::column_a; c <= matching::column_b; ++c) {
    const std::string name = c == matching::column_a ? "column A" : "column B";
    const int first = items.first_line[static_cast<std::size_t>(c)];
    const int last = items.last_line[static_cast<std::size_t>(c)];
    const Column& place = columns[static_cast<std::size_t>(c)];
    for (int k = first; k >= 1 && k <= last; ++k) check_characters(context, key_end + k - 1, name);
    const int rows = place.last_row - place.first_row + 1;
    if (last - first + 1 > rows)
      context.warn(key_end + first - 1, name + " has " + lines_text(last - first + 1) + "; rows " +
                                            std::to_string(place.first_row) + " to " +
                                            std::to_string(place.last_row) + " show " +
                                            std::to_string(rows) +
                                            " and the lines after them are not "
                                            "shown");
  }
  // Without column B there is no valid range for the second number of a pair, so the key is not
  // checked.
  if (items.first_line[matching::column_b] == 0) {
    context.warn(key_end, "the items have no second \">\" record to start column B");
    return;
  }
  const int n = items.count;
  if (n > 9)
    context.warn(key_end + items.first_line[matching::column_b] - 1,
                 "column B has " + std::to_string(n) +
                     " items; the learner answers with one key, so items 10 and above can "
                     "never be chosen");
  // Pair q must belong to question q. The order of the tests matters, since a missing pair reads
  // as 0 and 0 and would otherwise be reported as naming the wrong item. With 5 items, pair 3
  // holding 4 and 2 names the wrong column A item, while 3 and 6 names a column B item that does
  // not exist.
  for (int q = 1; q <= n; ++q) {
    const auto a = frame::round_int(text.key.column_a(q));
    const auto b = frame::round_int(text.key.column_b(q));
    const std::string pair = "pair " + std::to_string(q) + " of the answer key";
    if (a == 0 && b == 0)
      context.warn(context.first() + 2, "the answer key has no " + pair + ", so question " +
                                            std::to_string(q) + " has no right answer");
    else if (a != q)
      context.warn(context.first() + 2, pair + " names column A item " + std::to_string(a) +
                                            "; question " + std::to_string(q) + " asks for item " +
                                            std::to_string(q));
    else if (b < 1 || b > n)
      context.warn(context.first() + 2, pair + " names column B item " + std::to_string(b) +
                                            ", which column B does not have");
  }
}

}  // namespace authoring::layout

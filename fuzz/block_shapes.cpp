#include "fuzz/block_shapes.h"

#include <algorithm>
#include <array>

#include "frame/fault.h"
#include "modules/crossword-puzzle/crossword.h"

namespace random_blocks {

using frame::cells::module_arg;

namespace {

std::string letters(Dice& dice, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) out += static_cast<char>('A' + dice.between(0, 25));
  return out;
}

std::string words(Dice& dice, int max_length) {
  std::string out = letters(dice, dice.between(1, 8));
  while (static_cast<int>(out.size()) < max_length - 9 && !dice.one_in(3))
    out += " " + letters(dice, dice.between(1, 8));
  return out;
}

// In one block of five, a record or two of the text spoilt: any bytes, a separator,
// or gone.
void spoil(Dice& dice, std::vector<std::string>& records) {
  if (records.empty() || !dice.one_in(5)) return;
  const int times = dice.between(1, 2);
  for (int t = 0; t < times; ++t) {
    const auto at = static_cast<std::size_t>(dice.between(0, static_cast<int>(records.size()) - 1));
    switch (dice.between(0, 3)) {
      case 0:
        records[at] = dice.text();
        break;
      case 1:
        records[at] = ">";
        break;
      case 2:
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(at));
        if (records.empty()) return;
        break;
      default:
        records[at] = records[at].empty() ? "*" : records[at].substr(1);
        break;
    }
  }
}

// The records of the text fill first_record to last_record, now and then a
// range one off.
void set_range(Dice& dice, frame::Block& block, int records) {
  block.set(frame::cells::first_record, dice.one_in(20) ? dice.between(0, 2) : 1);
  block.set(frame::cells::last_record,
            dice.one_in(20) ? dice.between(records - 1, records + 1) : records);
}

// A grid of 1 to 6 words laid across and down in a box of up to 8 rows and
// 12 columns, and as many answer lines as the grid has numbered words.
Shape crossword(Dice& dice, frame::Block& block) {
  const int rows = dice.between(2, 8);
  const int width = dice.between(3, 12);
  std::vector<std::string> grid(static_cast<std::size_t>(rows), std::string(width, ' '));
  const int placed = dice.between(1, 6);
  for (int w = 0; w < placed; ++w) {
    // Across words on even rows and down words on even columns: no two
    // words lie side by side, so every run of letters is one word.
    const bool across = dice.one_in(2);
    const int length = dice.between(2, across ? width : rows);
    const int r = across ? 2 * dice.between(0, (rows - 1) / 2) : dice.between(0, rows - length);
    const int c = across ? dice.between(0, width - length) : 2 * dice.between(0, (width - 1) / 2);
    for (int i = 0; i < length; ++i)
      grid[static_cast<std::size_t>(across ? r : r + i)]
          [static_cast<std::size_t>(across ? c + i : c)] =
              static_cast<char>('A' + dice.between(0, 25));
  }
  const auto at = [&](int r, int c) {
    return r >= 0 && r < rows && c >= 0 && c < width
               ? grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]
               : ' ';
  };
  // The words the runs of letters make, across ones first, each in reading
  // order; the grid builder says how many of them it numbers.
  std::vector<std::string> answers;
  for (int pass = 0; pass < 2; ++pass) {
    const bool across = pass == 0;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < width; ++c) {
        const int dr = across ? 0 : 1;
        const int dc = across ? 1 : 0;
        if (at(r, c) == ' ' || at(r - dr, c - dc) != ' ' || at(r + dr, c + dc) == ' ') continue;
        std::string word;
        for (int k = 0; at(r + k * dr, c + k * dc) != ' '; ++k) word += at(r + k * dr, c + k * dc);
        answers.push_back(word);
      }
  }
  crossword::Puzzle puzzle{};
  puzzle.grid_rows = rows;
  for (int r = 0; r < rows; ++r)
    puzzle.records[static_cast<std::size_t>(r + 1)] = " " + grid[static_cast<std::size_t>(r)];
  try {
    crossword::build_grid(puzzle);
    answers.resize(puzzle.across.size() + puzzle.down.size());
  } catch (const frame::Fault&) {
    // More numbered cells than the grid holds: the program says so too.
  }
  for (std::string& answer : answers)
    if (answer.empty()) answer = letters(dice, dice.between(1, 6));
  Shape shape;
  // The grid starts in column 2 of its records.
  for (const std::string& row : grid) shape.records.push_back(" " + row);
  shape.records.push_back(">");
  for (const std::string& answer : answers) {
    const int lines = dice.between(0, 2);
    for (int l = 0; l < lines; ++l) shape.records.push_back(words(dice, 30));
    shape.records.push_back("*" + answer);
  }
  spoil(dice, shape.records);
  set_range(dice, block, static_cast<int>(shape.records.size()));
  // The learner picks a word by direction and number, then types it;
  // now and then the right word.
  std::vector<std::string> keys = {"A",       "D",    "a", "d",       "1", "2",    "3",     "4",
                                   "<Enter>", "<BS>", " ", "<Space>", "Q", "<F1>", "<Left>"};
  for (const std::string& answer : answers) keys.push_back(answer);
  shape.keys = shaped_keys(dice, keys, 40);
  return shape;
}

// Titles, an answer key of pairs within the items, the items of column A and
// of column B (a ">" record starts each column, a blank record ends an
// item), and a last record that is not shown.
Shape matching(Dice& dice, frame::Block& block) {
  Shape shape;
  shape.records = {words(dice, 40), words(dice, 40)};
  const int pairs = dice.one_in(20) ? dice.between(11, 14) : dice.between(1, 10);
  std::vector<int> order(static_cast<std::size_t>(pairs));
  for (int q = 0; q < pairs; ++q) order[static_cast<std::size_t>(q)] = q + 1;
  std::shuffle(order.begin(), order.end(),
               std::mt19937(static_cast<unsigned>(dice.between(0, 1 << 30))));
  std::string key_line;
  for (int q = 1; q <= std::min(pairs, 10); ++q) {
    const std::string pair =
        std::to_string(q) + "-" + std::to_string(order[static_cast<std::size_t>(q - 1)]) + ",";
    if (key_line.size() + pair.size() > 36) {
      shape.records.push_back(key_line);
      key_line.clear();
    }
    key_line += pair;
  }
  shape.records.push_back(key_line);
  for (int column = 0; column < 2; ++column)
    for (int p = 0; p < pairs; ++p) {
      if (p > 0) shape.records.push_back(" ");
      const int lines = dice.between(1, 2);
      for (int l = 0; l < lines; ++l)
        shape.records.push_back((p == 0 && l == 0 ? ">" : " ") + words(dice, 36));
    }
  shape.records.push_back("last");
  spoil(dice, shape.records);
  set_range(dice, block, static_cast<int>(shape.records.size()));
  block.set(module_arg[1], dice.one_in(2) ? "80" : "40");
  block.set(module_arg[2], dice.one_in(3) ? "" : words(dice, 40));
  block.set(module_arg[3], dice.one_in(3) ? "" : words(dice, 40));
  shape.keys = shaped_keys(
      dice, {"1", "2", "3", "4", "5", "9", "0", "<Enter>", "<BS>", "<Space>", "Q", "x", "<F1>"},
      40);
  return shape;
}

// 1 to 9 fields that fit the screen; in one block of ten one that does not,
// in one of twenty a count beyond the arguments.
Shape text_entry(Dice& dice, frame::Block& block, int columns) {
  // Mostly a few fields, so that the keys reach the end of them.
  const int count = dice.one_in(3) ? dice.between(1, 9) : dice.between(1, 3);
  block.set(module_arg[1],
            dice.one_in(20) ? std::to_string(dice.between(10, 12)) : std::to_string(count));
  const int spoilt = dice.one_in(10) ? dice.between(0, count - 1) : -1;
  for (int n = 0; n < count; ++n) {
    const int width = dice.between(1, columns - 2);
    const int column = dice.between(1, columns - width - 1);
    std::array<int, 3> place{dice.between(1, 25), column, width};
    if (n == spoilt) place[static_cast<std::size_t>(dice.between(0, 2))] = dice.between(-2, 90);
    for (std::size_t i = 0; i < place.size(); ++i)
      block.set(module_arg[2 + 3 * n + static_cast<int>(i)], std::to_string(place[i]));
  }
  Shape shape;
  shape.keys = shaped_keys(dice,
                           {"a", "Z", "m", " ", "<Space>", "<Enter>", "<Enter>", "<BS>", "<Left>",
                            "<Right>", "<Del>", "<Home>", "<End>", "<Ins>", "<Tab>", "1", "<F1>"},
                           60);
  return shape;
}

// Mostly the colour, prompt and colour table cells in range, as the controller leaves them.
void set_prompt(Dice& dice, frame::Block& block, int columns) {
  if (dice.one_in(10)) return;
  block.set(frame::cells::text_colour_loc, 78);
  for (int k = 0; k < frame::cells::colour_table.count; ++k)
    block.set(frame::cells::colour_table[k], dice.between(0, 15));
  block.set(frame::cells::prompt_index, dice.between(0, 9));
  block.set(frame::cells::prompt_pos,
            columns == 80 ? dice.pick(std::vector<std::string>{"2579", "2570", "1201"})
                          : dice.pick(std::vector<std::string>{"2539", "2530", "1201"}));
}

}  // namespace

std::string shaped_keys(Dice& dice, const std::vector<std::string>& keys, int count) {
  std::string out;
  const int n = dice.between(0, count);
  for (int i = 0; i < n; ++i) out += dice.pick(keys);
  return out;
}

std::optional<Shape> shape_block(const std::string& program, Dice& dice, frame::Block& block,
                                 int columns) {
  if (program == "crossword-puzzle" || program == "matching-exercise" || program == "text-entry")
    set_prompt(dice, block, columns);
  if (program == "crossword-puzzle") return crossword(dice, block);
  if (program == "matching-exercise") return matching(dice, block);
  if (program == "text-entry") return text_entry(dice, block, columns);
  return std::nullopt;
}

std::string random_course_script(Dice& dice, int records) {
  const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
  std::string script = "title = " + quoted(words(dice, 40)) + "\nlesson = \"lesson.txt\"\n";
  const int questions = dice.between(0, 3);
  for (int q = 1; q <= questions; ++q) {
    script += "[[question]]\ncell = \"scenario_" + std::to_string(q) +
              "\"\nask = " + quoted(words(dice, 20)) + "\n";
    if (dice.one_in(2)) script += "length = 1\nchoices = [\"P\", \"S\"]\ndefault = \"P\"\n";
  }
  const int steps = dice.between(1, 6);
  for (int s = 1; s <= steps; ++s) {
    script += "[[step]]\nid = \"s" + std::to_string(s) + "\"\n";
    switch (dice.between(0, 5)) {
      case 0:
        script += "run = \"visit-counter\"\nvariant = 1\nargs = { 2 = \"C\", 3 = 12 }\n";
        break;
      case 1:
        script += "run = \"text-entry\"\nfields = [[3, 2, 10], [5, 2, 4]]\n";
        break;
      case 2:
        script +=
            "goto = \"s" + std::to_string(dice.between(1, steps)) +
            "\"\nwhen = \"status_table[12]\"\nequals = " + std::to_string(dice.between(0, 1)) +
            "\n";
        break;
      case 3:
        script += "run = \"crossword-puzzle\"\nfirst = 1\nlast = " + std::to_string(records) + "\n";
        break;
      default:
        script +=
            "page = [" + quoted(words(dice, 60)) + ", \"&3 &4\"]\nwait = " +
            quoted(dice.pick(std::vector<std::string>{"space", "any", "space-or-quit", "none"})) +
            "\n";
        if (dice.one_in(3)) script += "screen = \"graphics\"\n";
        break;
    }
  }
  if (dice.one_in(2)) script += "[[step]]\nend = true\n";
  return script;
}

}  // namespace random_blocks

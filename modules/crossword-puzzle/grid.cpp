// Turns the grid rows into the lines of a box-drawn grid: cell lines with
// vertical bars, border lines with horizontal bars and junction characters,
// and numbers for the cells where words begin.
#include <string>

#include "frame/fault.h"
#include "modules/crossword-puzzle/crossword.h"

namespace crossword {

namespace {

constexpr int cell_line_length = 2 * grid_width;  // 40
constexpr int border_line_length = 60;
constexpr int edge_line_length = 46;  // cell lines 0 and G+1, only looked at

// Character p (from 1) of a line; NUL beyond its end.
char at(const std::string& line, int p) {
  return p >= 1 && p <= static_cast<int>(line.size()) ? line[static_cast<std::size_t>(p - 1)]
                                                      : '\0';
}

// Sets character p of a line; a place beyond its end is left alone.
void put(std::string& line, int p, char c) {
  if (p >= 1 && p <= static_cast<int>(line.size())) line[static_cast<std::size_t>(p - 1)] = c;
}

// Cell line i, or an empty line for an i outside the array: the tests of a
// junction on the bottom edge (border line G + 1) look one line further down.
const std::string& cell_line(const Puzzle& puzzle, int i) {
  static const std::string none;
  return i >= 0 && i < static_cast<int>(puzzle.cell_lines.size())
             ? puzzle.cell_lines[static_cast<std::size_t>(i)]
             : none;
}

bool bar(const std::string& line, int p) {
  return at(line, p) == vertical_bar;
}
bool dash(const std::string& line, int p) {
  return at(line, p) == horizontal_bar;
}

enum class Test { none, a, b, c, d };

struct Junction {
  char character = ' ';
  Test test = Test::none;
};

// The junction character for the arms that meet at a corner, and the test
// that decides whether the cell to its lower right begins a word.
Junction junction(bool west, bool east, bool south, bool north) {
  if (west && east && south && north) return {'\xC5', Test::a};  // 197
  if (west && east && south) return {'\xC2', Test::b};           // 194
  if (west && east && north) return {'\xC1', Test::none};        // 193
  if (west && south && north) return {'\xB4', Test::none};       // 180
  if (east && south && north) return {'\xC3', Test::c};          // 195
  if (east && south) return {'\xDA', Test::d};                   // 218
  if (west && south) return {'\xBF', Test::none};                // 191
  if (east && north) return {'\xC0', Test::none};                // 192
  if (west && north) return {'\xD9', Test::none};                // 217
  return {};
}

void lay_cells(Puzzle& puzzle) {
  const int g = puzzle.grid_rows;
  for (int i = 1; i <= g + 1; ++i) puzzle.border_lines[i] = std::string(border_line_length, ' ');
  for (int i = 1; i <= g; ++i) {
    std::string& line = puzzle.cell_lines[i];
    line.clear();
    for (const char c : puzzle.records[i]) {
      line += ' ';
      line += c;
    }
    for (int p = 2; p <= cell_line_length; p += 2) {
      if (at(line, p) == ' ') continue;
      put(line, p - 1, vertical_bar);
      put(line, p + 1, vertical_bar);
      put(puzzle.border_lines[i], p, horizontal_bar);
      put(puzzle.border_lines[i + 1], p, horizontal_bar);
      put(line, p, ' ');
    }
  }
  puzzle.cell_lines[0] = std::string(edge_line_length, ' ');
  puzzle.cell_lines[g + 1] = std::string(edge_line_length, ' ');
}

void give_number(Puzzle& puzzle, int i, int p, bool across, bool down) {
  if (puzzle.number_count == max_numbers)
    frame::fault("build_grid: the cell at grid row " + std::to_string(i) + ", column " +
                 std::to_string((p + 1) / 2) + " would be word number " +
                 std::to_string(max_numbers + 1) + "; the grid holds at most " +
                 std::to_string(max_numbers) + " numbered cells");
  const int k = ++puzzle.number_count;
  puzzle.number_row[k] = 2 * i;
  puzzle.number_col[k] = p + 1;
  const char digit = std::to_string(k).front();
  if (across) puzzle.across += digit;
  if (down) puzzle.down += digit;
}

// The cell lines around border line i: above it, below it, and the one after.
struct Around {
  const std::string& above;
  const std::string& below;
  const std::string& after;
};

// Test A to D for the junction at position p of border line i.
void number_cell(Puzzle& puzzle, const Around& cells, Test test, int i, int p) {
  switch (test) {
    case Test::a:
      if (!bar(cells.below, p - 2) && bar(cells.below, p + 4))
        give_number(puzzle, i, p, true, false);
      break;
    case Test::b:
      if (bar(cells.after, p) && bar(cells.after, p + 2)) give_number(puzzle, i, p, false, true);
      break;
    case Test::c:
      if (bar(cells.below, p + 4)) give_number(puzzle, i, p, true, false);
      break;
    case Test::d:
      give_number(puzzle, i, p, dash(puzzle.border_lines[i], p + 3), bar(cells.after, p));
      break;
    case Test::none:
      break;
  }
}

void lay_junctions(Puzzle& puzzle) {
  puzzle.number_count = 0;
  puzzle.across.clear();
  puzzle.down.clear();
  for (int i = 1; i <= puzzle.grid_rows + 1; ++i) {
    const Around cells{cell_line(puzzle, i - 1), cell_line(puzzle, i), cell_line(puzzle, i + 1)};
    std::string& border = puzzle.border_lines[i];
    for (int p = 3; p <= border_line_length - 1; p += 2) {
      const Junction j = junction(dash(border, p - 1), dash(border, p + 1), bar(cells.below, p),
                                  bar(cells.above, p));
      put(border, p, j.character);
      number_cell(puzzle, cells, j.test, i, p);
    }
  }
}

}  // namespace

void build_grid(Puzzle& puzzle) {
  if (puzzle.grid_rows < 0 || puzzle.grid_rows > max_grid_rows)
    frame::fault("build_grid: " + std::to_string(puzzle.grid_rows) +
                 " grid rows; the grid holds at most " + std::to_string(max_grid_rows));
  lay_cells(puzzle);
  lay_junctions(puzzle);
}

}  // namespace crossword

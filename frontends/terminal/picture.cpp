#include "frontends/terminal/picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace frontends::terminal {

namespace {

constexpr int width = platform::graphics_width;
constexpr int height = platform::graphics_height;

// The pixel where part `k` of `parts` parts of `size` pixels begins.
int edge(int k, int parts, int size) {
  return static_cast<int>(static_cast<long>(k) * size / parts);
}

// The quadrant character of a pattern: bit 0 upper left, 1 upper right,
// 2 lower left, 3 lower right.
char32_t quadrant(unsigned pattern) {
  static constexpr std::array<char32_t, 16> symbols = {U' ', U'▘', U'▝', U'▀', U'▖', U'▌',
                                                       U'▞', U'▛', U'▗', U'▚', U'▐', U'▜',
                                                       U'▄', U'▙', U'▟', U'█'};
  return symbols[pattern & 15];
}

// The sextant character of a pattern: bits 0-1 the top row (left, right),
// 2-3 the middle row, 4-5 the bottom row. The sextant block has every
// pattern but the empty, the full and the two half ones, which are older
// characters.
char32_t sextant(unsigned pattern) {
  switch (pattern) {
    case 0:
      return U' ';
    case 21:
      return U'▌';
    case 42:
      return U'▐';
    case 63:
      return U'█';
    default:
      return static_cast<char32_t>(0x1FB00 + pattern - 1 - (pattern > 21 ? 1 : 0) -
                                   (pattern > 42 ? 1 : 0));
  }
}

// The part's pixels that have each colour.
using Counts = std::array<int, 4>;

// The symbol and colours of the cell whose parts have `parts` counts.
Cell choose(std::span<const Counts> parts, const std::array<std::uint8_t, 4>& pc, Symbols symbols) {
  Counts all{};
  for (const Counts& part : parts)
    for (std::size_t c = 0; c < 4; ++c) all[c] += part[c];
  Cell cell;
  cell.character = U' ';
  cell.background = pc[0];
  cell.foreground = pc[0];
  // The ink: the most frequent colour but the background.
  std::size_t ink = 0;
  for (std::size_t c = 1; c < 4; ++c)
    if (all[c] > 0 && (ink == 0 || all[c] > all[ink])) ink = c;
  if (ink == 0) return cell;  // all background
  // The other colour: the most frequent of the rest.
  std::size_t other = 4;
  for (std::size_t c = 0; c < 4; ++c)
    if (c != ink && all[c] > 0 && (other == 4 || all[c] > all[other])) other = c;
  cell.foreground = pc[ink];
  if (other == 4) {  // one colour: a solid cell
    cell.background = pc[ink];
    return cell;
  }
  cell.background = pc[other];
  // Over the background every part with a drawn pixel takes the ink, so that
  // thin lines stay; between two drawn colours each part takes the one it has
  // more of.
  unsigned pattern = 0;
  std::size_t fullest = 0;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const Counts& part = parts[k];
    const bool on = other == 0 ? part[1] + part[2] + part[3] > 0 : part[ink] >= part[other];
    if (on) pattern |= 1u << k;
    if (part[ink] > parts[fullest][ink]) fullest = k;
  }
  if (pattern == 0) pattern = 1u << fullest;  // the ink is always shown
  const unsigned full = (1u << parts.size()) - 1;
  if (pattern == full) {
    cell.background = pc[ink];
    return cell;
  }
  cell.character = symbols == Symbols::sextants ? sextant(pattern) : quadrant(pattern);
  return cell;
}

}  // namespace

PictureDrawer::PictureDrawer(Symbols symbols) : symbols_(symbols) {}

void PictureDrawer::draw(const platform::Machine& machine, Cells& cells) {
  Grid grid(screen_columns, screen_rows);
  columns_ = 0;  // always drawn
  draw(machine, grid);
  std::copy(grid.cells.begin(), grid.cells.end(), cells.begin());
}

bool PictureDrawer::draw(const platform::Machine& machine, Grid& grid, const Letters& letters) {
  std::array<std::uint8_t, 4> pc{};
  for (int c = 0; c < 4; ++c) pc[static_cast<std::size_t>(c)] = graphics_pc_colour(machine, c);
  next_pixels_.assign(machine.pixels.begin(), machine.pixels.end());
  for (std::size_t letter = 0; letter < letters.size(); ++letter) {
    if (!letters.test(letter)) continue;
    const int left = static_cast<int>(letter) % platform::graphics_columns * 8;
    const int top = static_cast<int>(letter) / platform::graphics_columns * 8;
    for (int y = top; y < top + 8; ++y) std::memset(next_pixels_.data() + y * width + left, 0, 8);
  }
  if (grid.columns == columns_ && grid.rows == rows_ && pc == colours_ && next_pixels_ == pixels_)
    return false;
  pixels_.swap(next_pixels_);
  colours_ = pc;
  columns_ = grid.columns;
  rows_ = grid.rows;

  const int across = 2;
  const int down = symbols_ == Symbols::sextants ? 3 : 2;
  const int part_columns = grid.columns * across;
  const int part_rows = grid.rows * down;
  std::array<Counts, 6> parts{};
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      for (int py = 0; py < down; ++py) {
        const int k_row = row * down + py;
        const int y0 = edge(k_row, part_rows, height);
        const int y1 = std::max(y0 + 1, edge(k_row + 1, part_rows, height));
        for (int px = 0; px < across; ++px) {
          const int k_column = column * across + px;
          const int x0 = edge(k_column, part_columns, width);
          const int x1 = std::max(x0 + 1, edge(k_column + 1, part_columns, width));
          Counts& counts = parts[static_cast<std::size_t>(py * across + px)];
          counts = {};
          for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
              ++counts[pixels_[static_cast<std::size_t>(y * width + x)] & 3];
        }
      }
      grid.at(row, column) =
          choose(std::span<const Counts>(parts.data(), static_cast<std::size_t>(across * down)), pc,
                 symbols_);
    }
  }
  return true;
}

}  // namespace frontends::terminal

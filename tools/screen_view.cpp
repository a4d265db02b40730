/*
 * Reads a machine's screen and keyboard state, without changing it, and returns it as strings.
 * Text mode has stored character cells to read, while graphics mode has pixels, so its characters
 * are won back through recognise_cell(), where a negative result means that no character was
 * matched. Rows come out top to bottom.
 */
#include "tools/screen_view.h"

#include "platform/cp437.h"
#include "platform/graphics.h"
#include "tools/values.h"

namespace tools {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Text cells are kept 80 to a row; a 40-column screen uses the first 40 of each.
std::size_t text_index(int row, int column) {
  // Row 2, column 5 is entry 2 * 80 + 5 = 165, whether the screen is 40 or 80 columns wide.
  return static_cast<std::size_t>(row * platform::max_columns + column);
}

}  // namespace

std::vector<std::string> screen_rows(const platform::Machine& machine) {
  std::vector<std::string> rows;
  for (int row = 0; row < platform::text_rows; ++row) {
    std::string line;
    for (int column = 0; column < machine.width; ++column) {
      if (machine.mode == platform::Mode::text) {
        const auto& cell = machine.text[text_index(row, column)];
        platform::append_utf8(line, platform::cp437_to_unicode(cell.character));
      } else {
        // recognise_cell() counts rows and columns from 1, the loops here from 0.
        const int code = platform::recognise_cell(machine, row + 1, column + 1);
        platform::append_utf8(
            line,
            code < 0 ? replacement : platform::cp437_to_unicode(static_cast<std::uint8_t>(code)));
      }
    }
    rows.push_back(std::move(line));
  }
  return rows;
}

std::vector<std::string> screen_attributes(const platform::Machine& machine) {
  std::vector<std::string> rows;
  for (int row = 0; row < platform::text_rows; ++row) {
    std::vector<std::uint8_t> attributes;
    for (int column = 0; column < machine.width; ++column)
      attributes.push_back(machine.text[text_index(row, column)].attribute);
    rows.push_back(to_hex(attributes));
  }
  return rows;
}

std::vector<std::string> graphics_text_colours(const platform::Machine& machine) {
  std::vector<std::string> rows;
  for (int row = 0; row < platform::text_rows; ++row) {
    std::string line;
    for (int column = 0; column < platform::graphics_columns; ++column) {
      const int code = platform::recognise_cell(machine, row + 1, column + 1);
      // This table has graphics_columns entries to a row, so text_index() does not fit it.
      const auto colour = machine.graphics_char_colour[static_cast<std::size_t>(
          row * platform::graphics_columns + column)];
      // The stored colour counts only while a character other than a blank (32) is still
      // recognised in the cell; otherwise it may belong to something drawn over. The mask keeps
      // the digit within 0 to 3, so a stored 6 gives "2".
      line += code >= 0 && code != 32 ? static_cast<char>('0' + (colour & 3)) : '0';
    }
    rows.push_back(std::move(line));
  }
  return rows;
}

std::vector<std::string> graphics_pixels(const platform::Machine& machine) {
  std::vector<std::string> rows;
  for (int y = 0; y < platform::graphics_height; ++y) {
    // The row has its full length from the start, so pixels are set by index. At 320 pixels to a
    // row, x 10 of y 2 is pixel 650.
    std::string line(platform::graphics_width, '0');
    for (int x = 0; x < platform::graphics_width; ++x)
      line[static_cast<std::size_t>(x)] = static_cast<char>(
          '0' + (machine.pixels[static_cast<std::size_t>(y * platform::graphics_width + x)] & 3));
    rows.push_back(std::move(line));
  }
  return rows;
}

std::string buffered_key_bytes(const platform::Machine& machine) {
  // The ring's positions count up without end; a byte lives at position
  // modulo the capacity. A loaded session never holds more than the capacity.
  std::string bytes;
  // Equal positions mean an empty buffer and give an empty string.
  for (std::uint32_t i = machine.key_head; i != machine.key_tail; ++i) {
    bytes += static_cast<char>(machine.keys[i % platform::keyboard_capacity]);
    // Ends the loop after one full ring, so positions further apart than the capacity cannot
    // return the same slot twice.
    if (bytes.size() == platform::keyboard_capacity) break;
  }
  return bytes;
}

}  // namespace tools

/*
 * Draws a course page and runs the course's question form, both on the console passed in. A page
 * is built in a fixed order: screen mode and colours, then pictures, then text lines, then the
 * prompt on row 25. The form takes one question at a time and repeats it until the answer is
 * accepted, then writes it to a string cell of the block. Page text is also made from that block,
 * through page_lines.
 */
#include "controller/pages.h"

#include <algorithm>

#include "frame/lesson_text.h"
#include "frame/line_editor.h"

namespace controller {

namespace {

// Graphics pages set their text colour by storing it here, where text pages call color().
constexpr int text_colour_location = 78;

std::string trim_end(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A picture buffer: width in bits and height as 16-bit words, then the rows.
bool fits_screen(std::span<const std::uint8_t> picture, Place at) {
  // The four header bytes must exist before they are read.
  if (picture.size() < 4) return false;
  const int bits = picture[0] | (picture[1] << 8);
  const int height = picture[2] | (picture[3] << 8);
  // Two bits make one pixel, so 160 bits are 80 pixels wide and take 20 bytes a row; 162 bits
  // round up to 21.
  const int width = bits / 2;
  if (width == 0 || height == 0) return false;
  const std::size_t row_bytes = static_cast<std::size_t>((bits + 7) / 8);
  // Touching the edge is allowed: width 80 at x 240 ends exactly at 320. Spare bytes after the
  // rows are accepted, so a slot may be larger than its picture.
  return at.x >= 0 && at.y >= 0 && at.x + width <= 320 && at.y + height <= 200 &&
         picture.size() >= 4 + row_bytes * static_cast<std::size_t>(height);
}

void print_at(frame::Console& console, int row, int column, std::string_view text) {
  console.locate(row, column);
  console.print(text);
}

}  // namespace

// Returns the prompt's position as row then two-digit column. A picture that fails fits_screen is
// left out and the page still appears.
std::string show_page(frame::Console& console, frame::Block& block, const Page& page) {
  const int columns = page_columns(page);
  if (page.screen == Screen::graphics) {
    console.screen(frame::ScreenMode::graphics);
    console.graphics_color(page.background, 1);
    console.store_byte(text_colour_location, page.colour);
  } else {
    console.screen(frame::ScreenMode::text);
    console.width(columns);
    console.color(page.colour, page.background);
    console.cls();
  }
  if (page.screen == Screen::graphics) {
    if (page.face == 1 || page.face == 2) {
      const auto slot =
          block.bytes(page.face == 1 ? frame::cells::face_slot_1 : frame::cells::face_slot_2);
      if (fits_screen(slot, page.face_at))
        console.put_image({page.face_at.x, page.face_at.y}, slot);
    }
    if (fits_screen(page.picture, page.picture_at))
      console.put_image({page.picture_at.x, page.picture_at.y}, page.picture);
  }
  // Text that placeholders made longer than the page stops at row 24.
  int row = page.row;
  for (const std::string& line : page_lines(block, page)) {
    if (row > 24) break;
    // An empty line prints nothing but still uses up its row.
    if (!line.empty()) print_at(console, row, 2, line);
    ++row;
  }
  // The prompt ends one column before the right edge.
  const int length = static_cast<int>(page.prompt.size());
  // With 40 columns, a 12-character prompt starts at 28 and ends at 39, giving "2528"; a
  // 35-character one starts at 5 and gives "2505". A prompt too long for the row starts at column
  // 1.
  const int column = std::clamp(columns - length, 1, columns);
  if (length > 0) print_at(console, 25, column, page.prompt);
  std::string pos = "25";
  if (column < 10) pos += '0';
  return pos + std::to_string(column);
}

void ask_questions(frame::Console& console, frame::Block& block, const Course& course) {
  console.screen(frame::ScreenMode::text);
  console.width(80);
  console.color(7, 0);
  console.cls();
  console.color(15, 0);
  print_at(console, 2, 3, course.questions_heading);
  std::size_t longest = 0;
  for (const Question& q : course.questions) longest = std::max(longest, q.ask.size());
  // Answers line up two blanks after the longest question: 20 characters fill columns 3 to 22, so
  // fields start at 25.
  const int field_column = 3 + static_cast<int>(longest) + 2;

  std::string allowed;
  for (int c = 32; c < 255; ++c)
    if (c != 127) allowed += static_cast<char>(c);

  const std::string blank_row(79, ' ');
  int row = 4;
  for (const Question& q : course.questions) {
    console.color(7, 0);
    print_at(console, row, 3, q.ask);
    std::string answer;
    for (;;) {
      console.color(7, 0);
      print_at(console, 23, 1, blank_row);
      print_at(console, 23, 3,
               q.fallback.empty() ? std::string("Type your answer and press Enter.")
                                  : "Type your answer and press Enter; Enter alone keeps: " +
                                        q.fallback.substr(0, 24));
      frame::EditLine field;
      field.row = row;
      field.column = field_column;
      field.width = q.length;
      field.foreground = 15;
      field.background = 1;
      field.allowed = allowed;
      frame::edit_line(console, block, field);
      answer = trim_end(field.text);
      answer.erase(0, std::min(answer.size(), answer.find_first_not_of(' ')));
      // The fallback goes through the same folding and choice check as a typed answer.
      if (answer.empty()) answer = q.fallback;
      // Only a to z are folded, so choices of a folding question match only if their letters are
      // capitals.
      if (q.fold)
        std::transform(answer.begin(), answer.end(), answer.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
      if (q.choices.empty() ||
          std::find(q.choices.begin(), q.choices.end(), answer) != q.choices.end())
        break;
      std::string choices;
      for (const std::string& choice : q.choices)
        choices += (choices.empty() ? "" : " or ") + choice;
      console.color(14, 0);
      print_at(console, 22, 1, blank_row);
      print_at(console, 22, 3, ("Please answer " + choices + ".").substr(0, 76));
      console.beep();
    }
    console.color(7, 0);
    print_at(console, 22, 1, blank_row);
    console.color(15, 0);
    // Padding to the full field width paints over the blue edit field, and cuts a fallback longer
    // than the field before it is stored.
    answer.resize(static_cast<std::size_t>(q.length), ' ');
    print_at(console, row, field_column, answer);
    // Cells count from 1 and lie four bytes apart: cell 3 is at 0xB48.
    block.set(frame::StrCell{frame::cell_offset(0xB40 + 4 * static_cast<std::size_t>(q.cell - 1))},
              trim_end(answer));
    row += 2;
  }
  console.color(7, 0);
}

}  // namespace controller

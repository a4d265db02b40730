#include "frontends/terminal/writer.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <array>

#include "platform/cp437.h"

namespace frontends::terminal {

namespace {

// The ANSI colour of each PC colour (the PC counts blue, green, red; ANSI red,
// green, blue).
constexpr std::array<int, 16> ansi_colour = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Where the terminal has 256 colours, each PC colour as the nearest colour of
// the fixed part of that palette (the 6x6x6 cube from 16 and the grey ramp
// from 232, which every such terminal draws alike): the first 16 colours
// follow the terminal's own scheme, which often draws brown as a dark yellow
// next to the yellow and light grey nearly white.
constexpr std::array<int, 16> palette_colour = {16,  19, 34, 37, 124, 127, 130, 248,
                                                240, 63, 83, 87, 203, 207, 227, 231};

// Writes at least this many bytes at once inside synchronized-output brackets.
constexpr std::size_t sync_from = 256;

std::string string_capability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

std::string with(const std::string& capability, long first, long second = 0) {
  if (capability.empty()) return {};
  const char* done =
      tparm(const_cast<char*>(capability.c_str()), first, second, 0L, 0L, 0L, 0L, 0L, 0L, 0L);
  return done ? std::string(done) : std::string();
}

}  // namespace

bool terminfo_can_draw(std::string& problem) {
  int error = 0;
  TERMINAL* saved = cur_term;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    problem = "no terminfo description";
    return false;
  }
  const bool can = !string_capability("cup").empty() && !string_capability("clear").empty();
  del_curterm(cur_term);
  set_curterm(saved);
  return can;
}

Capabilities terminal_capabilities(bool palette) {
  Capabilities caps;
  caps.move = string_capability("cup");
  caps.foreground = string_capability("setaf");
  caps.background = string_capability("setab");
  caps.reset = string_capability("sgr0");
  caps.bold = string_capability("bold");
  caps.blink = string_capability("blink");
  caps.reverse = string_capability("rev");
  caps.clear = string_capability("clear");
  caps.hide_cursor = string_capability("civis");
  caps.show_cursor = string_capability("cnorm");
  caps.cursor_shape = string_capability("Ss");
  caps.reset_shape = string_capability("Se");
  const std::string sync = string_capability("Sync");
  caps.begin_sync = with(sync, 1);
  caps.end_sync = with(sync, 2);
  const int colours = tigetnum(const_cast<char*>("colors"));
  if (!caps.foreground.empty() && !caps.background.empty())
    caps.colours = colours >= 256 ? 256 : colours >= 16 ? 16 : colours >= 8 ? 8 : 0;
  if (palette && caps.colours < 256) {
    caps.foreground = "\x1b[38;5;%p1%dm";
    caps.background = "\x1b[48;5;%p1%dm";
    caps.colours = 256;
  }
  return caps;
}

Writer::Pen Writer::pen_of(const Cell& cell) const {
  Pen pen;
  pen.blink = cell.blink;
  if (caps_.colours >= 16) {
    pen.foreground = cell.foreground;
    pen.background = cell.background;
  } else if (caps_.colours == 8) {
    pen.foreground = cell.foreground & 7;
    pen.background = cell.background & 7;
    pen.bold = cell.foreground >= 8;
  } else {
    pen.foreground = 0;
    pen.background = 0;
    pen.reverse = cell.background != 0;
  }
  return pen;
}

void Writer::set_pen(const Pen& pen) {
  if (pen_known_ && pen == pen_) return;
  // Bold, blink and reverse end only with a reset of everything.
  const bool reset = !pen_known_ || (pen_.blink && !pen.blink) || (pen_.bold && !pen.bold) ||
                     (pen_.reverse && !pen.reverse);
  if (reset) out_ += caps_.reset;
  if (pen.bold && (reset || !pen_.bold)) out_ += caps_.bold;
  if (pen.blink && (reset || !pen_.blink)) out_ += caps_.blink;
  if (pen.reverse && (reset || !pen_.reverse)) out_ += caps_.reverse;
  if (caps_.colours != 0) {
    const auto& colour = caps_.colours == 256 ? palette_colour : ansi_colour;
    if (reset || pen.foreground != pen_.foreground)
      out_ += with(caps_.foreground, colour[pen.foreground & 15]);
    if (reset || pen.background != pen_.background)
      out_ += with(caps_.background, colour[pen.background & 15]);
  }
  pen_ = pen;
  pen_known_ = true;
}

void Writer::move_to(int row, int column) {
  if (row == row_ && column == column_) return;
  // On a double-width line the terminal counts a column for each character.
  out_ += with(caps_.move, row, is_double(row) ? column / 2 : column);
  row_ = row;
  column_ = column;
}

bool Writer::is_double(int row) const {
  return row >= 0 && static_cast<std::size_t>(row) < line_widths_.size() &&
         line_widths_[static_cast<std::size_t>(row)] == 1;
}

void Writer::line_width(int row, bool double_width) {
  if (!caps_.line_widths || row < 0) return;
  if (line_widths_.size() <= static_cast<std::size_t>(row))
    line_widths_.resize(static_cast<std::size_t>(row) + 1, -1);
  std::int8_t& shown = line_widths_[static_cast<std::size_t>(row)];
  if (shown == (double_width ? 1 : 0)) return;
  row_ = column_ = -1;  // where the cursor is on the line changes with its width
  shown = double_width ? 1 : 0;
  move_to(row, 0);
  out_ += double_width ? "\x1b#6" : "\x1b#5";
}

int terminal_columns(char32_t character) {
  return character >= 0xFF01 && character <= 0xFF60 ? 2 : 1;
}

void Writer::put(int row, int column, const Cell& cell, int width) {
  if (cell.character == U'\0') return;  // drawn with the character on its left
  char32_t shown = cell.character;
  line_width(row, double_width_);
  const int span = double_width_ ? 2 : terminal_columns(shown);
  if (shown < U' ' || column + span > width || (double_width_ && terminal_columns(shown) > 1))
    shown = U'?';
  move_to(row, column);
  set_pen(pen_of(cell));
  platform::append_utf8(out_, shown);
  column_ += span;
  if (column_ >= width) row_ = column_ = -1;  // the terminal may or may not have wrapped
}

void Writer::message(int row, const std::string& text, int width) {
  line_width(row, false);
  move_to(row, 0);
  out_ += caps_.reset;
  out_ += caps_.reverse;
  out_ += caps_.bold;
  const std::string shown = text.substr(0, static_cast<std::size_t>(width));
  out_ += shown;
  out_ += std::string(static_cast<std::size_t>(width) - shown.size(), ' ');
  out_ += caps_.reset;
  pen_known_ = false;
  row_ = column_ = -1;
}

void Writer::cursor(bool visible, int row, int column, bool block) {
  if (!visible) {
    if (visible_ != 0) out_ += caps_.hide_cursor;
    visible_ = 0;
    return;
  }
  move_to(row, column);
  if (visible_ != 1) out_ += caps_.show_cursor;
  visible_ = 1;
  const int shape = block ? 1 : 3;
  if (shape != shape_) out_ += with(caps_.cursor_shape, shape);
  shape_ = shape;
}

void Writer::clear() {
  out_ += caps_.reset;
  out_ += caps_.clear;
  pen_known_ = false;
  row_ = column_ = 0;
  line_widths_.clear();  // told again on each line written
}

void Writer::forget() {
  pen_known_ = false;
  row_ = column_ = -1;
  line_widths_.clear();
  visible_ = -1;
  shape_ = -1;
}

void Writer::restore() {
  out_ += caps_.reset;
  if (shape_ >= 0) out_ += caps_.reset_shape;
  out_ += caps_.show_cursor;
  forget();
}

std::string Writer::take() {
  std::string out;
  if (out_.size() >= sync_from && !caps_.begin_sync.empty())
    out = caps_.begin_sync + out_ + caps_.end_sync;
  else
    out = std::move(out_);
  out_.clear();
  return out;
}

}  // namespace frontends::terminal

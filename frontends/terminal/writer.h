// What the terminal front end writes: cells, the cursor and messages as the
// terminal's own sequences (from its terminfo description), with the least
// bytes for what changed. The writer knows the pen (colours, blink, bold) and
// the cursor position the terminal has, so that a character typed where the
// cursor is, in the colours last used, costs that character alone. Curses
// reads the keys and sets the terminal up; it draws nothing, because its
// updates always end in a reset of the colours, twice the bytes of a typed
// character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/terminal/cells.h"

namespace frontends::terminal {

// The capabilities the writer uses; empty where the terminal has none.
struct Capabilities {
  std::string move;        // cup, with two parameters
  std::string foreground;  // setaf
  std::string background;  // setab
  std::string reset;       // sgr0
  std::string bold;
  std::string blink;
  std::string reverse;
  std::string clear;
  std::string hide_cursor;   // civis
  std::string show_cursor;   // cnorm
  std::string cursor_shape;  // Ss, with one parameter
  std::string reset_shape;   // Se
  std::string begin_sync;    // Sync with 1
  std::string end_sync;      // Sync with 2
  int colours = 0;           // 256, 16, 8 or 0 (then background shows as reverse)
  // The terminal draws double-width lines (DECDWL, ESC # 6; back with ESC # 5).
  bool line_widths = false;
};

// The capabilities of the terminal curses was set up on; with `palette` (a
// terminal known to draw the 256-colour palette) its colours are set with the
// 256-colour sequences where its description tells fewer.
Capabilities terminal_capabilities(bool palette = false);

// Whether the terminfo description of TERM (looked up afresh) can place the
// cursor and clear the screen; `problem` says why not when there is none.
bool terminfo_can_draw(std::string& problem);

class Writer {
 public:
  explicit Writer(Capabilities capabilities) : caps_(std::move(capabilities)) {}

  // The cell at `row`, `column` (from 0) of a terminal `width` columns wide.
  void put(int row, int column, const Cell& cell, int width);
  // Whether the rows written from now on are double-width lines, where the
  // terminal has them: each character then takes two columns, and columns
  // are still counted across the terminal's full width (an even one for
  // each character).
  void double_width(bool on) { double_width_ = on && caps_.line_widths; }
  // A message in reverse bold at the start of `row`, filling `width` columns.
  void message(int row, const std::string& text, int width);
  // The cursor as the program placed it: a block or an underline; or hidden.
  void cursor(bool visible, int row, int column, bool block);
  // Clears the terminal (every cell then has the terminal's own colours).
  void clear();
  // Forgets where the cursor is and what pen is set, after others wrote.
  void forget();
  // The pen back to the terminal's own, the cursor shown as it was.
  void restore();

  // What was written since the last take; inside synchronized-output
  // brackets when it is long and the terminal has them.
  std::string take();

 private:
  struct Pen {
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    bool blink = false;
    bool bold = false;
    bool reverse = false;
    bool operator==(const Pen&) const = default;
  };
  void move_to(int row, int column);
  // Makes `row` a line of the width asked for, where the terminal has them.
  void line_width(int row, bool double_width);
  bool is_double(int row) const;
  void set_pen(const Pen& pen);
  Pen pen_of(const Cell& cell) const;

  Capabilities caps_;
  std::string out_;
  bool pen_known_ = false;
  Pen pen_{};
  int row_ = -1;  // -1: where the cursor is is not known
  int column_ = -1;
  bool double_width_ = false;
  std::vector<std::int8_t> line_widths_;  // each row's: -1 not known, 0 single, 1 double
  int visible_ = -1;                      // -1 not known, 0 hidden, 1 shown
  int shape_ = -1;                        // the cursor shape last set
};

// The terminal columns a character the front end shows takes: two for the
// full-width forms, one for every other (the code page 437 characters and the
// block symbols). Told here rather than by the C library, whose tables may
// not know the newer block symbols.
int terminal_columns(char32_t character);

}  // namespace frontends::terminal

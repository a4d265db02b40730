#include "frontends/terminal/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frontends/host/news.h"
#include "frontends/terminal/cells.h"
#include "frontends/terminal/image.h"
#include "frontends/terminal/keys.h"

namespace frontends::terminal {

namespace {

// The ANSI colour of each PC colour (the PC counts blue, green, red; ANSI red,
// green, blue).
constexpr std::array<short, 16> ansi_colour = {0, 4,  2,  6,  1, 5,  3,  7,
                                               8, 12, 10, 14, 9, 13, 11, 15};

// A capability string of the terminal, or nullptr.
const char* capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

// Writes a capability string (one without padding) straight to the
// terminal, past curses' own output buffer, so that it lands in order with
// what is written around it.
void emit(const char* sequence) {
  std::fputs(sequence, stdout);
}

// The size of a terminal cell in pixels, where the terminal tells it.
CellSize cell_size() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0 ||
      size.ws_xpixel < size.ws_col || size.ws_ypixel < size.ws_row)
    return {};
  return {size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row};
}

// A UTF-8 character type, so that box, block and arrow characters can be shown.
void choose_locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The curses screen: made on the terminal of standard input and output, the
// terminal restored when it goes.
class CursesScreen {
 public:
  CursesScreen() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
      throw std::runtime_error(
          "the terminal display needs a terminal on standard input and output");
    choose_locale();
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
      const char* term = std::getenv("TERM");
      throw std::runtime_error(std::string("cannot use the terminal (TERM=") + (term ? term : "") +
                               ")");
    }
    set_term(screen_);
    cbreak();  // ^C still interrupts: the terminal is restored on SIGINT
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    set_escdelay(25);
    nodelay(stdscr, TRUE);  // the front end waits in poll, not in curses
    if (has_colors()) {
      start_color();
      colours_ = COLORS >= 16 && COLOR_PAIRS > 256 ? 16 : 8;
    }
    shape_ = capability("Ss");
    reset_shape_ = capability("Se");
    sync_ = capability("Sync");
  }

  ~CursesScreen() {
    if (reset_shape_) putp(reset_shape_);
    curs_set(1);
    endwin();
    delscreen(screen_);
  }

  CursesScreen(const CursesScreen&) = delete;
  CursesScreen& operator=(const CursesScreen&) = delete;

  void put(int row, int column, const Cell& cell) {
    attr_t attributes = A_NORMAL;
    short pair = 0;
    if (colours_ == 16) {
      pair = static_cast<short>(1 + cell.foreground + 16 * cell.background);
    } else if (colours_ == 8) {
      pair = static_cast<short>(1 + (cell.foreground & 7) + 8 * (cell.background & 7));
      if (cell.foreground >= 8) attributes |= A_BOLD;
    } else if (cell.background != 0) {
      attributes |= A_REVERSE;
    }
    if (pair != 0) ensure_pair(pair, cell);
    if (cell.blink) attributes |= A_BLINK;
    wchar_t text[2] = {static_cast<wchar_t>(cell.character), 0};
    if (wcwidth(text[0]) != 1) text[0] = L'?';
    cchar_t shown{};
    setcchar(&shown, text, attributes, pair, nullptr);
    mvadd_wch(row, column, &shown);
  }

  void message(int row, const std::string& text) {
    attr_t attributes = A_REVERSE | A_BOLD;
    attron(attributes);
    mvaddnstr(row, 0, text.c_str(), COLS);
    clrtoeol();
    attroff(attributes);
  }

  // The cursor as the program placed it: a block when it starts in the upper
  // half of the cell, else an underline; or hidden.
  void cursor(bool visible, int row, int column, bool block) {
    if (!visible) {
      curs_set(0);
      return;
    }
    move(row, column);
    curs_set(block ? 2 : 1);
    if (shape_) putp(tparm(const_cast<char*>(shape_), block ? 1 : 3));
  }

  // Writes what changed and then `image` (bytes that draw over the cells and
  // put the cursor back), inside synchronized-output brackets where the
  // terminal has them. Curses has flushed its own output when doupdate
  // returns, so what follows it here arrives after it.
  void update(std::string_view image) {
    if (sync_) {
      emit(tparm(const_cast<char*>(sync_), 1));
      fflush(stdout);
    }
    wnoutrefresh(stdscr);
    doupdate();
    fwrite(image.data(), 1, image.size(), stdout);
    if (sync_) emit(tparm(const_cast<char*>(sync_), 2));
    fflush(stdout);
  }

  // The terminal is cleared before the next update (a sixel image goes with it).
  void clear_all() { clearok(stdscr, TRUE); }

 private:
  void ensure_pair(short pair, const Cell& cell) {
    if (made_.test(static_cast<std::size_t>(pair))) return;
    made_.set(static_cast<std::size_t>(pair));
    if (colours_ == 16)
      init_pair(pair, ansi_colour[cell.foreground], ansi_colour[cell.background]);
    else
      init_pair(pair, ansi_colour[cell.foreground & 7], ansi_colour[cell.background & 7]);
  }

  SCREEN* screen_ = nullptr;
  int colours_ = 0;
  std::bitset<258> made_;
  const char* shape_ = nullptr;
  const char* reset_shape_ = nullptr;
  const char* sync_ = nullptr;
};

class TerminalFrontEnd {
 public:
  TerminalFrontEnd(Run& run, const Options& options)
      : run_(run),
        options_(options),
        pictures_(options.symbols.value_or(detect_symbols(process_environment()))) {
    const Pixels pixels = options.pixels.value_or(detect_pixels(process_environment()));
    if (pixels != Pixels::symbols) image_ = std::make_unique<ImageWriter>(pixels);
  }

  // Sleeps until a key, news from the programs, the run's end or a stop
  // signal: nothing wakes it while a program waits.
  Ending play() {
    NewsWatcher news(run_.area());
    for (;;) {
      if (stop_signal() != 0) return Ending::interrupted;
      news.clear();  // news from here on wakes the wait below
      const bool running = run_.running();
      if (force_ || change_counter(run_.area()) != shown_counter_) draw();
      play_sounds();
      if (!running) return Ending::run_ended;
      if (read_keys()) continue;
      wait_for_input(STDIN_FILENO, news, run_.end_fd());
    }
  }

 private:
  void draw() {
    take_snapshot(run_.area(), snapshot_);
    const platform::Machine& machine = snapshot_.machine;
    const bool graphics = machine.mode == platform::Mode::graphics;
    if (graphics) {
      pictures_.draw(machine, picture_);
      graphics_cells(machine, picture_, next_);
    } else {
      text_cells(machine, next_);
    }
    const int rows = std::min(LINES, screen_rows);
    const int columns = std::min(COLS, screen_columns);
    const bool fits = LINES >= screen_rows && COLS >= screen_columns;
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column)
        if (force_ || at(next_, row, column) != at(shown_, row, column))
          screen_.put(row, column, at(next_, row, column));
    if (!fits) {
      screen_.message(LINES - 1, "The course needs a terminal of 80x25; this one is " +
                                     std::to_string(COLS) + "x" + std::to_string(LINES) + ".");
    }
    const int span = graphics || machine.width == 40 ? 2 : 1;
    screen_.cursor(fits && !graphics && machine.cursor_visible != 0, machine.cursor_row - 1,
                   (machine.cursor_column - 1) * span, machine.cursor_start <= 3);
    screen_.update(image(machine, fits && graphics));
    shown_ = next_;
    shown_counter_ = snapshot_.counter;
    force_ = false;
  }

  // The picture as an image over the block symbols, where the terminal shows
  // images: drawn again only when it changed or the terminal was cleared.
  // Leaving the graphics screen clears the terminal, which takes a sixel image
  // away; a kitty image is deleted.
  std::string image(const platform::Machine& machine, bool wanted) {
    if (!image_) return {};
    if (wanted) {
      image_shown_ = true;
      return image_->update(machine, cell_size(), force_);
    }
    if (image_shown_) screen_.clear_all();  // this update repaints every cell
    image_shown_ = false;
    return image_->remove();
  }

  void play_sounds() {
    platform::SoundEvent event;
    while (take_sound(run_.area(), event)) {
      if (event.kind == platform::SoundKind::beep || options_.tunes == Tunes::bell) beep();
    }
  }

  // Takes every key the terminal has sent; true when any came (or the
  // terminal was resized), so that the caller looks at the screen again.
  bool read_keys() {
    bool any = false;
    for (;;) {
      wint_t typed = 0;
      const int got = get_wch(&typed);
      if (got == ERR) return any;
      any = true;
      if (got == KEY_CODE_YES && typed == KEY_RESIZE) {
        clear();
        force_ = true;
        return true;
      }
      const std::string key = got == KEY_CODE_YES
                                  ? pc_key_for_code(static_cast<int>(typed))
                                  : pc_key_for_character(static_cast<char32_t>(typed));
      if (!key.empty() && !put_key(run_.area(), key)) beep();  // the buffer is full, as on a PC
    }
  }

  Run& run_;
  Options options_;
  CursesScreen screen_;
  PictureDrawer pictures_;
  Snapshot snapshot_;
  Cells picture_{};
  Cells next_{};
  Cells shown_{};
  std::uint64_t shown_counter_ = 0;
  std::unique_ptr<ImageWriter> image_;  // none: the picture is block symbols only
  bool image_shown_ = false;
  bool force_ = true;
};

}  // namespace

Ending play(Run& run, const Options& options) {
  TerminalFrontEnd front_end(run, options);
  return front_end.play();
}

}  // namespace frontends::terminal

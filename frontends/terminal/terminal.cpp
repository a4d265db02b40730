#include "frontends/terminal/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "frontends/host/news.h"
#include "frontends/terminal/attributes.h"
#include "frontends/terminal/cells.h"
#include "frontends/terminal/image.h"
#include "frontends/terminal/keys.h"
#include "frontends/terminal/writer.h"

namespace frontends::terminal {

namespace {

// The size of a terminal cell in pixels, where the terminal tells it.
CellSize cell_size() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0 ||
      size.ws_xpixel < size.ws_col || size.ws_ypixel < size.ws_row)
    return {};
  return {size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row};
}

// The terminal's own locale, which must be UTF-8: the screen's box, block
// and arrow characters are written as UTF-8, which a terminal set to another
// character set would show as rubbish. Such a terminal is refused with what
// to do instead.
void choose_locale() {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (std::strcmp(codeset, "UTF-8") == 0) return;
  const char* lang = std::getenv("LC_ALL");
  if (lang == nullptr || *lang == '\0') lang = std::getenv("LC_CTYPE");
  if (lang == nullptr || *lang == '\0') lang = std::getenv("LANG");
  throw std::runtime_error(
      std::string("the terminal display needs a UTF-8 terminal; this one's locale (") +
      (lang && *lang ? lang : "none set") + ") uses the character set " + codeset +
      ": set a UTF-8 locale (LANG=C.UTF-8, say) or play in a window (--display window)");
}

void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;  // the terminal is gone; the run's end tells the rest
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

std::string term_name() {
  const char* term = std::getenv("TERM");
  return term ? term : "";
}

// Why this terminal cannot show the course, or "".
std::string unusable(bool has_move, bool has_clear) {
  if (!has_move || !has_clear)
    return "the terminal display needs a terminal that can place the cursor and clear the "
           "screen; TERM=" +
           term_name() + " cannot (set TERM to the terminal's name, such as xterm-256color)";
  return {};
}

// The curses screen: made on the terminal of standard input and output, the
// terminal restored when it goes. Curses reads the keys; the Writer draws.
class CursesScreen {
 public:
  // `line_widths`: the 40-column screen is drawn on double-width lines.
  explicit CursesScreen(bool line_widths) {
    check_terminal();
    choose_locale();
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr)
      throw std::runtime_error("cannot use the terminal (TERM=" + term_name() + ")");
    set_term(screen_);
    cbreak();  // ^C still interrupts: the terminal is restored on SIGINT
    noecho();
    nonl();
    set_escdelay(25);
    // Keys are read through a window of one cell that nothing draws in, so
    // that reading never makes curses paint its own (empty) screen.
    keys_ = newwin(1, 1, 0, 0);
    intrflush(keys_, FALSE);
    keypad(keys_, TRUE);
    nodelay(keys_, TRUE);  // the front end waits in poll, not in curses
    wrefresh(keys_);       // curses sets the terminal up (alternate screen, keypad) here
    Capabilities capabilities = terminal_capabilities(draws_256_colours(process_environment()));
    capabilities.line_widths = line_widths;
    writer_ = std::make_unique<Writer>(std::move(capabilities));
    writer_->clear();
  }

  ~CursesScreen() {
    writer_->restore();
    write_all(writer_->take());
    curs_set(1);
    endwin();
    delwin(keys_);
    delscreen(screen_);
  }

  CursesScreen(const CursesScreen&) = delete;
  CursesScreen& operator=(const CursesScreen&) = delete;

  Writer& writer() { return *writer_; }
  WINDOW* keys() { return keys_; }

  // Bytes read past curses (keys typed while the terminal was asked
  // something) go back to its input, to be read as keys in their order.
  void give_back(std::string_view bytes) {
    for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte)
      ungetch(static_cast<unsigned char>(*byte));
  }

  // After a resize curses paints its own screen once; everything is drawn
  // again after it.
  void resized() {
    wrefresh(keys_);
    writer_->forget();
    writer_->clear();
  }

 private:
  SCREEN* screen_ = nullptr;
  WINDOW* keys_ = nullptr;
  std::unique_ptr<Writer> writer_;
};

// Where the screen goes in the terminal: centred, at its own size; the
// graphics screen at a finer grid where the terminal has room.
struct Layout {
  int top = 0;
  int left = 0;
  int columns = screen_columns;
  int rows = screen_rows;
  bool operator==(const Layout&) const = default;
};

// The finest grid for the 320x200 screen in `columns` x `rows` terminal
// cells, a terminal cell being about twice as high as wide: 3.2 cells across
// for each one down, from 80x25 up to twice that.
std::pair<int, int> picture_size(int columns, int rows) {
  int down = std::min({rows, columns * 10 / 32, 2 * screen_rows});
  int across = down * 32 / 10;
  if (down < screen_rows || across < screen_columns) return {screen_columns, screen_rows};
  return {across, down};
}

// The largest image xterm draws unless set up otherwise (its maxGraphicSize):
// a larger one it drops whole.
constexpr int xterm_image_limit = 1000;

// `room` is the largest grid the picture may take: the terminal's size, or
// less where the terminal draws images only up to a size.
Layout layout_for(bool graphics, int terminal_columns, int terminal_rows,
                  std::pair<int, int> room) {
  Layout layout;
  if (graphics)
    std::tie(layout.columns, layout.rows) =
        picture_size(std::min(terminal_columns, room.first), std::min(terminal_rows, room.second));
  layout.top = std::max(0, (terminal_rows - layout.rows) / 2);
  layout.left = std::max(0, (terminal_columns - layout.columns) / 2);
  return layout;
}

class TerminalFrontEnd {
 public:
  TerminalFrontEnd(Run& run, const Options& options)
      : run_(run),
        options_(options),
        forty_(options.forty.value_or(detect_forty(process_environment()))),
        screen_(forty_ == Forty::double_width),
        pictures_(options.symbols.value_or(detect_symbols(process_environment()))) {
    const Environment environment = process_environment();
    Pixels pixels = options.pixels.value_or(detect_pixels(environment));
    if (!options.pixels && ask_for_pixels(environment)) pixels = asked_pixels();
    if (pixels != Pixels::symbols) image_ = std::make_unique<ImageWriter>(pixels);
    if (pixels == Pixels::sixel && is_xterm(environment)) image_limit_ = xterm_image_limit;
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
    Writer& writer = screen_.writer();
    // The 40-column screen on double-width lines, which begin at an even column.
    const bool double_rows = forty_ == Forty::double_width && !graphics && machine.width == 40;
    Layout layout = layout_for(graphics, COLS, LINES, picture_room());
    if (double_rows) layout.left -= layout.left % 2;
    if (layout != shown_layout_) {
      if (!force_) writer.clear();
      force_ = true;
    }
    // Every cell again where the lines change width: a line keeps what it
    // showed, at the other width.
    if (double_rows != shown_double_rows_) force_ = true;
    writer.double_width(double_rows);
    shown_double_rows_ = double_rows;
    const Forty forty = forty_;
    if (graphics) {
      if (picture_.columns != layout.columns || picture_.rows != layout.rows)
        picture_ = Grid(layout.columns, layout.rows);
      // Drawn again only when the pixels changed.
      pictures_.draw(machine, picture_, graphics_letters(machine));
      next_ = picture_;
      graphics_cells(machine, next_, forty);
    } else {
      text_cells(machine, text_, forty);
      next_ = Grid(screen_columns, screen_rows);
      std::copy(text_.begin(), text_.end(), next_.cells.begin());
    }
    const int rows = std::min(LINES - layout.top, layout.rows);
    const int columns = std::min(COLS - layout.left, layout.columns);
    const bool fits = LINES >= layout.rows && COLS >= layout.columns;
    const bool all = force_ || shown_.columns != next_.columns || shown_.rows != next_.rows;
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column)
        if (all || next_.at(row, column) != shown_.at(row, column))
          writer.put(layout.top + row, layout.left + column, next_.at(row, column), COLS);
    if (all) margins(layout, double_rows);
    if (!fits) {
      writer.message(LINES - 1,
                     "The course needs a terminal of 80x25; this one is " + std::to_string(COLS) +
                         "x" + std::to_string(LINES) + ".",
                     COLS);
    }
    const int span = graphics || machine.width == 40 ? 2 : 1;
    writer.cursor(fits && !graphics && machine.cursor_visible != 0,
                  layout.top + machine.cursor_row - 1,
                  layout.left + (machine.cursor_column - 1) * span, machine.cursor_start <= 3);
    std::string bytes = writer.take();
    bytes += image(machine, fits && graphics, layout);
    write_all(bytes);
    shown_ = next_;
    shown_layout_ = layout;
    shown_counter_ = snapshot_.counter;
    force_ = false;
  }

  // The grid the picture may take at most: where the image has a limit in
  // pixels, the cells within it (the image covers 24 of every 25 rows).
  std::pair<int, int> picture_room() const {
    if (!image_limit_) return {COLS, LINES};
    const CellSize cell = cell_size();
    return {*image_limit_ / cell.width, *image_limit_ / cell.height * screen_rows / image_rows};
  }

  // The cells of a larger terminal around the screen, black as around the
  // picture of a PC monitor (and of the window), whatever colours the
  // terminal has of its own.
  void margins(const Layout& layout, bool double_rows) {
    const Cell black{U' ', 7, 0, false};
    for (int row = 0; row < LINES; ++row) {
      const bool inside = row >= layout.top && row < layout.top + layout.rows;
      for (int column = 0; column < COLS; ++column)
        if (!inside || column < layout.left || column >= layout.left + layout.columns)
          if (!double_rows || column % 2 == 0) screen_.writer().put(row, column, black, COLS);
    }
  }

  // The picture as an image over the block symbols, where the terminal shows
  // images: drawn again only when it changed or the terminal was cleared.
  // Leaving the graphics screen clears the terminal, which takes a sixel image
  // away; a kitty image is deleted.
  std::string image(const platform::Machine& machine, bool wanted, const Layout& layout) {
    if (!image_) return {};
    if (wanted) {
      image_shown_ = true;
      // The image covers the cells of text rows 1-24; row 25 stays cells.
      ImagePlace place;
      place.row = layout.top + 1;
      place.column = layout.left + 1;
      place.columns = layout.columns;
      place.rows = image_rows * layout.rows / screen_rows;
      return image_->update(machine, cell_size(), force_, place);
    }
    if (image_shown_) {
      screen_.writer().clear();
      force_ = true;  // every cell is drawn again next time
      shown_counter_ = 0;
    }
    image_shown_ = false;
    return image_->remove();
  }

  void play_sounds() {
    platform::SoundEvent event;
    while (take_sound(run_.area(), event)) {
      if (event.kind == platform::SoundKind::beep || options_.tunes == Tunes::bell) beep();
    }
  }

  // The terminal's answer to the device attributes request: whether it draws
  // sixel images. Keys typed meanwhile are read afterwards; an answer that
  // comes too late is taken out of the keys.
  Pixels asked_pixels() {
    const DeviceAttributes asked =
        ask_device_attributes(STDIN_FILENO, STDOUT_FILENO, device_attributes_wait);
    screen_.give_back(asked.typed);
    if (!asked.answer) late_answer_.expect();
    return asked.answer && says_sixel(*asked.answer) ? Pixels::sixel : Pixels::symbols;
  }

  // Takes every key the terminal has sent; true when any came (or the
  // terminal was resized), so that the caller looks at the screen again.
  bool read_keys() {
    bool any = false;
    for (;;) {
      wint_t typed = 0;
      const int got = wget_wch(screen_.keys(), &typed);
      if (got == ERR) {
        type(late_answer_.idle());
        return any;
      }
      any = true;
      if (got == KEY_CODE_YES) {
        type(late_answer_.idle());
        if (typed == KEY_RESIZE) {
          screen_.resized();
          force_ = true;
          return true;
        }
        type_key(pc_key_for_code(static_cast<int>(typed)));
        continue;
      }
      type(late_answer_.feed(static_cast<char32_t>(typed)));
    }
  }

  void type(const std::u32string& characters) {
    for (const char32_t character : characters) type_key(pc_key_for_character(character));
  }

  void type_key(const std::string& key) {
    if (!key.empty() && !put_key(run_.area(), key)) beep();  // the buffer is full, as on a PC
  }

  Run& run_;
  Options options_;
  Forty forty_ = Forty::spaced;
  CursesScreen screen_;
  PictureDrawer pictures_;
  Snapshot snapshot_;
  Grid picture_;
  Cells text_{};
  Grid next_;
  Grid shown_;
  Layout shown_layout_{};
  std::uint64_t shown_counter_ = 0;
  std::unique_ptr<ImageWriter> image_;  // none: the picture is block symbols only
  LateAnswer late_answer_;
  std::optional<int> image_limit_;  // the largest image's width and height, in pixels
  bool image_shown_ = false;
  bool shown_double_rows_ = false;
  bool force_ = true;
};

}  // namespace

void check_terminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("the terminal display needs a terminal on standard input and output");
  const std::string term = term_name();
  if (term.empty() || term == "dumb") throw std::runtime_error(unusable(false, false));
  std::string missing;
  const bool can = terminfo_can_draw(missing);
  if (!missing.empty())
    throw std::runtime_error("the terminal display does not know the terminal TERM=" + term + " (" +
                             missing + ")");
  const std::string problem = can ? std::string() : unusable(false, false);
  if (!problem.empty()) throw std::runtime_error(problem);
}

Ending play(Run& run, const Options& options) {
  TerminalFrontEnd front_end(run, options);
  return front_end.play();
}

}  // namespace frontends::terminal

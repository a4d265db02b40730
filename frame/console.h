// The console services: the one interface through which a lesson program
// reaches the screen, keyboard, speaker, lesson text file, printer and program
// start. Rows and columns count from 1, pixels from (0,0). A wrong argument (a
// row or column outside the screen, a record not in the lesson file, a missing
// picture or program) is a fault: the operation throws frame::Fault and the
// frame's start-up reports it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/block.h"

namespace frame {

enum class ScreenMode { text, graphics };
enum class Shape { line, box, filled_box };

struct Point {
  int x = 0;
  int y = 0;
};

// Printer failure codes.
enum class PrinterStatus : int {
  ok = 0,
  device_timeout = 24,
  device_fault = 25,
  out_of_paper = 27,
  device_unavailable = 68,
};

class Console {
 public:
  virtual ~Console() = default;

  // The course state block of the session, as the previous program left it.
  virtual Block& block() = 0;

  // --- Screen -------------------------------------------------------------
  // Selects the text screen or the 320x200 four-colour screen; both cleared.
  // The graphics screen starts with background 0, palette 1, text colour 3.
  virtual void screen(ScreenMode mode) = 0;
  // 40 or 80 columns of the text screen; the screen is cleared.
  virtual void width(int columns) = 0;
  // Text screen: foreground 0-15 (16-31 blink), background 0-7, border 0-15.
  // An omitted argument keeps its value.
  virtual void color(std::optional<int> foreground, std::optional<int> background = std::nullopt,
                     std::optional<int> border = std::nullopt) = 0;
  // Graphics screen: background colour 0-15 and palette 0 or 1.
  virtual void graphics_color(std::optional<int> background,
                              std::optional<int> palette = std::nullopt) = 0;
  // Clears the screen; the cursor goes to row 1, column 1.
  virtual void cls() = 0;
  // Each argument may be omitted; row 0 or column 0 is a fault.
  virtual void locate(std::optional<int> row, std::optional<int> column,
                      std::optional<bool> visible = std::nullopt,
                      std::optional<int> start = std::nullopt,
                      std::optional<int> stop = std::nullopt) = 0;
  virtual int cursor_row() const = 0;
  virtual int cursor_column() const = 0;
  // Columns of the current screen: 40 or 80.
  virtual int columns() const = 0;
  virtual ScreenMode mode() const = 0;
  // Prints code page 437 text at the cursor; on the graphics screen in the
  // graphics text colour over colour 0.
  virtual void print(std::string_view text, bool line_end = false) = 0;
  // Stores one byte at a location of the machine; the location held in
  // text_colour_loc (78) is the graphics text colour (0-3).
  virtual void store_byte(int location, int value) = 0;
  // Line, box or filled box from `from` (or the last point) to `to`, in
  // `colour` (omitted: colour 3); coordinates outside the screen are clipped.
  virtual void line(std::optional<Point> from, Point to, std::optional<int> colour = std::nullopt,
                    Shape shape = Shape::line) = 0;
  // Fills the area around seed with colour, up to the border colour.
  virtual void paint(Point seed, int colour, int border) = 0;
  // Draws a picture buffer (width in bits and height as 16-bit words, then
  // rows of four pixels a byte) with its top left corner at `at`.
  virtual void put_image(Point at, std::span<const std::uint8_t> picture) = 0;
  // Loads a picture file (image_dir is not added here: the caller passes the
  // whole name); a 7-byte memory-image header is skipped. A file larger than
  // capacity is a fault that names both sizes; a missing file is a fault.
  virtual std::vector<std::uint8_t> load_picture(std::string_view file_name,
                                                 std::size_t capacity) = 0;

  // --- Keyboard -----------------------------------------------------------
  // "" when no key is waiting; one character; an extended key as NUL and its
  // scan code.
  virtual std::string inkey() = 0;
  // Blocks until a key is there and returns it, as inkey().
  virtual std::string wait_key() = 0;
  // Drops every key that is waiting.
  virtual void discard_waiting_keys() = 0;
  // Waits for n characters (an extended key counts as two).
  virtual std::string input_keys(int n) = 0;
  // Keeps the session as it stands when the next wait for a person's key
  // lasts a moment: a run cut short there (a closed window, a dropped
  // connection) comes back to this screen. For a screen whose cells are
  // whole, such as a page of the course controller's own; a console that
  // takes its keys from a script, or keeps no session, keeps nothing.
  virtual void keep_place() {}
  // Sets the text of function key n (1-10); "" makes it arrive as an extended key.
  virtual void set_function_key(int n, std::string_view text) = 0;

  // --- Sound and time -----------------------------------------------------
  virtual void beep() = 0;
  // Plays a tune in the music macro language ("l4n5").
  virtual void play(std::string_view tune) = 0;
  // An empty counting loop of `steps` steps.
  virtual void delay(long steps) = 0;

  // --- Lesson text file ---------------------------------------------------
  // Record n (from 1) of the open lesson text file: 40 code page 437 bytes.
  virtual std::string read_record(int n) = 0;

  // --- Printer ------------------------------------------------------------
  // Prints text (a line end is CR LF; character 12 is a form feed).
  virtual PrinterStatus lprint(std::string_view text, bool line_end = true) = 0;

  // --- Program control ----------------------------------------------------
  // Saves the session and replaces this program by the named one; never returns.
  [[noreturn]] virtual void start_program(std::string_view name) = 0;
  // Ends the run without starting another program.
  [[noreturn]] virtual void end_program() = 0;
  // Records a fault, keeps the session as it stood, and stops.
  [[noreturn]] virtual void stop_with_fault(std::string_view program, std::string_view message) = 0;
  // The keys this program read are unread again: it stops cut short and is
  // started again from its start, where it reads them once more. A console
  // whose keys a person types gives back nothing (the person types them again).
  virtual void give_back_keys() {}
};

// The console of the session this program was started in; provided by the
// virtual PC the program is linked with.
std::unique_ptr<Console> open_console();

}  // namespace frame

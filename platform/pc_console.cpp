#include "platform/pc_console.h"

#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/fault.h"
#include "frame/lesson_text.h"
#include "platform/cp437.h"
#include "platform/file_read.h"
#include "platform/graphics.h"
#include "platform/music.h"
#include "platform/screen.h"

namespace platform {

using frame::fault;

namespace {

// How long a person looks at a screen that keep_place() marked before the
// session is saved as it stands.
constexpr int keep_after_ms = 1000;

std::string number_text(int value) {
  return std::to_string(value);
}

// Both ends of the range are allowed.
void check_range(std::string_view operation, std::string_view what, int value, int low, int high) {
  if (value < low || value > high)
    fault(std::string(operation) + ": " + std::string(what) + " " + number_text(value) +
          " is outside " + number_text(low) + " to " + number_text(high));
}

// The first byte of a regular file, -1 when it has none.
int first_byte(const std::string& name) {
  // Tells load_picture() whether a file that is too large has an image header. Any failure gives
  // -1, which equals no byte value, so the size is then reported as it is.
  try {
    const int fd = open_regular_file(name);
    unsigned char byte = 0;
    const ssize_t got = pread(fd, &byte, 1, 0);
    close(fd);
    return got == 1 ? byte : -1;
  } catch (const FileReadError&) {
    return -1;
  }
}

}  // namespace

// Copies the caller's session and hands the copy to the constructor below, so the caller's own
// stays unchanged.
PcConsole::PcConsole(std::filesystem::path session_path, const Session& session, RunOptions options,
                     long starts, std::string program)
    : PcConsole(std::move(session_path), Session(session), std::move(options), starts,
                std::move(program)) {}

// The trace and the printer are built from options_ and session_, not from the parameters, which
// have been moved from by then. Members are initialised in the order the class declares them, so
// those two must stay declared ahead.
PcConsole::PcConsole(std::filesystem::path session_path, Session&& session, RunOptions options,
                     long starts, std::string program)
    : path_(std::move(session_path)),
      session_(std::move(session)),
      options_(std::move(options)),
      starts_(starts),
      program_(std::move(program)),
      trace_(options_.trace),
      printer_(session_.printer, options_.programs.empty() ? session_.programs : options_.programs,
               session_.printed_bytes, trace_) {
  attach();
}

PcConsole::PcConsole(std::filesystem::path session_path, RunOptions options, long starts,
                     std::string program)
    : path_(std::move(session_path)),
      session_(load_session(path_, KeyScriptLoad::left_in_file)),
      options_(std::move(options)),
      starts_(starts),
      program_(std::move(program)),
      trace_(options_.trace),
      printer_(session_.printer, options_.programs.empty() ? session_.programs : options_.programs,
               session_.printed_bytes, trace_) {
  attach();
}

void PcConsole::attach() {
  machine_ = &session_.machine;
  if (!options_.live.empty()) {
    // The shared machine of the front end holds the screen and the keys typed
    // since the last hand-over; it goes on from there.
    try {
      live_.emplace(LiveMapping::open(options_.live));
      machine_ = &live_->area().machine;
      live_->area().program_pid.store(static_cast<std::int32_t>(getpid()));
      live_->area().program.fill(0);
      std::memcpy(live_->area().program.data(), program_.data(),
                  std::min<std::size_t>(program_.size(), live_->area().program.size() - 1));
    } catch (const std::exception& problem) {
      std::fprintf(stderr, "%s\n", problem.what());
      live_.reset();
    }
  }
  // The key script is read a feed at a time, at the waits that need one.
  session_.key_script_fed = 0;
  at_start_ = std::make_unique<Session>(session_);
  if (machine_ != &session_.machine) at_start_->machine = *machine_;
}

std::size_t PcConsole::script_left() const {
  return parse_keys(unread_key_script(session_)).size();
}

bool PcConsole::script_done() const {
  if (session_.key_file)
    return session_.key_file_start + session_.key_script_fed >= session_.key_file->length();
  return session_.key_script_fed >= session_.key_script.size();
}

KeyFeed PcConsole::next_script_feed() {
  if (!session_.key_file) return next_feed(session_.key_script, session_.key_script_fed);
  // The script left in the session file is read a window at a time. A feed
  // that a window cuts short does not read as keys, or ends with the window:
  // the window then grows until the feed is whole or the script ends.
  const KeyScriptFile& file = *session_.key_file;
  const std::size_t at = session_.key_file_start + session_.key_script_fed;
  for (std::size_t want = keyregion::chunk;; want *= 4) {
    if (at < window_at_ || at + std::min(want, file.length() - at) > window_at_ + window_.size()) {
      window_ = file.read(at, want);
      window_at_ = at;
    }
    const bool to_end = window_at_ + window_.size() >= file.length();
    std::size_t in_window = at - window_at_;
    try {
      KeyFeed feed = next_feed(window_, in_window);
      if (!feed.empty() || to_end) {
        session_.key_script_fed = window_at_ + in_window - session_.key_file_start;
        return feed;
      }
    } catch (const KeyNotationError&) {
      if (to_end) throw;
    }
  }
}

PcConsole::~PcConsole() = default;

// --- Screen ---------------------------------------------------------------

frame::ScreenMode PcConsole::mode() const {
  return machine_->mode == Mode::graphics ? frame::ScreenMode::graphics : frame::ScreenMode::text;
}

void PcConsole::screen(frame::ScreenMode mode) {
  if (mode == frame::ScreenMode::graphics) {
    select_graphics_screen(machine());
  } else {
    // Selecting text while in text keeps the width; coming from graphics gives 40 columns.
    select_text_screen(machine(), machine().mode == Mode::text ? machine().width : 40);
  }
}

void PcConsole::width(int columns) {
  if (columns != 40 && columns != 80)
    fault("width: " + number_text(columns) + " columns; the screen has 40 or 80");
  // 40 columns is what the graphics screen already has, so the request is accepted and changes
  // nothing.
  if (machine().mode == Mode::graphics) {
    if (columns == 80) fault("width: the 320x200 screen has 40 columns");
    return;
  }
  select_text_screen(machine(), columns);
}

void PcConsole::color(std::optional<int> foreground, std::optional<int> background,
                      std::optional<int> border) {
  Machine& m = machine();
  // The first value becomes the background and the second the palette; the border is not used
  // here.
  if (m.mode == Mode::graphics) {
    // On the 320x200 screen the same statement sets background and palette.
    graphics_color(foreground, background);
    return;
  }
  // Every value is checked before one is stored, so a bad border does not leave a new foreground
  // behind.
  if (foreground) check_range("color", "foreground", *foreground, 0, 31);
  if (background) check_range("color", "background", *background, 0, 15);
  if (border) check_range("color", "border", *border, 0, 15);
  if (foreground) m.foreground = static_cast<std::uint8_t>(*foreground);
  // Text backgrounds have three bits: 9 is accepted and becomes 1.
  if (background) m.background = static_cast<std::uint8_t>(*background & 7);
  if (border) m.border = static_cast<std::uint8_t>(*border);
  touch(m);
}

void PcConsole::graphics_color(std::optional<int> background, std::optional<int> palette) {
  Machine& m = machine();
  if (m.mode != Mode::graphics) fault("color: the text screen has no palette");
  // Backgrounds 16-31 are the same colours as 0-15.
  if (background) check_range("color", "background", *background, 0, 31);
  if (palette) check_range("color", "palette", *palette, 0, 1);
  // Brings the upper half onto the lower: 20 becomes 4.
  if (background) m.background = static_cast<std::uint8_t>(*background & 15);
  if (palette) m.palette = static_cast<std::uint8_t>(*palette);
  touch(m);
}

void PcConsole::cls() {
  clear_screen(machine());
}

void PcConsole::locate(std::optional<int> row, std::optional<int> column,
                       std::optional<bool> visible, std::optional<int> start,
                       std::optional<int> stop) {
  Machine& m = machine();
  // As in color(), all checks come before the first change. The column limit is the current width,
  // so 41 is a fault on a 40-column screen.
  if (row) check_range("locate", "row", *row, 1, text_rows);
  if (column) check_range("locate", "column", *column, 1, m.width);
  if (start) check_range("locate", "cursor start line", *start, 0, 31);
  if (stop) check_range("locate", "cursor stop line", *stop, 0, 31);
  if (row) m.cursor_row = static_cast<std::uint8_t>(*row);
  if (column) m.cursor_column = static_cast<std::uint8_t>(*column);
  // A pending wrap belongs to the old position. Left set, it would send the next text to the row
  // below the one just asked for.
  if (row || column) m.wrap_pending = 0;
  if (visible) m.cursor_visible = *visible ? 1 : 0;
  if (start) m.cursor_start = static_cast<std::uint8_t>(*start);
  if (stop) m.cursor_stop = static_cast<std::uint8_t>(*stop);
  touch(m);
}

void PcConsole::print(std::string_view text, bool line_end) {
  Machine& m = machine();
  if (!text.empty()) {
    // Where the text starts: a pending wrap moves it to the next row first.
    int row = m.cursor_row;
    int column = m.cursor_column;
    // Text that ended in column 80 of row 5 goes on at row 6, column 1, and that is what the trace
    // shows. In the last row the row number stays 25.
    if (m.wrap_pending) {
      column = 1;
      row = std::min(row + 1, text_rows);
    }
    trace_.print(row, column, text);
  }
  // Called for an empty text too, since a line end may still be asked for.
  print_text(m, text, line_end);
}

void PcConsole::store_byte(int location, int value) {
  // The location has to be 78 and also the one that the session's block names; either alone is a
  // fault.
  const int colour_location = session_.block.integer(frame::cells::text_colour_loc);
  if (location != colour_location || location != 78)
    fault("store byte: location " + number_text(location) +
          " is not a location of this machine (the graphics text colour is at 78)");
  check_range("store byte", "graphics text colour", value, 0, 255);
  // Any byte is accepted but two bits count: 7 gives colour 3.
  machine().graphics_text = static_cast<std::uint8_t>(value & 3);
}

void PcConsole::line(std::optional<frame::Point> from, frame::Point to, std::optional<int> colour,
                     frame::Shape shape) {
  Machine& m = machine();
  if (m.mode != Mode::graphics) fault("line: the text screen has no graphics");
  const int c = colour.value_or(3);
  check_range("line", "colour", c, 0, 3);
  // Without a starting point the line goes on from the last point of the graphics screen.
  const frame::Point start = from.value_or(frame::Point{m.last_x, m.last_y});
  if (shape == frame::Shape::line) {
    draw_line(m, start.x, start.y, to.x, to.y, c);
  } else {
    draw_box(m, start.x, start.y, to.x, to.y, c, shape == frame::Shape::filled_box);
  }
}

void PcConsole::paint(frame::Point seed, int colour, int border) {
  Machine& m = machine();
  if (m.mode != Mode::graphics) fault("paint: the text screen has no graphics");
  check_range("paint", "colour", colour, 0, 3);
  check_range("paint", "border colour", border, 0, 3);
  // The seed must lie on the screen: x 0 to 319, y 0 to 199.
  if (seed.x < 0 || seed.x >= graphics_width || seed.y < 0 || seed.y >= graphics_height)
    fault("paint: the point (" + number_text(seed.x) + "," + number_text(seed.y) +
          ") is outside the 320x200 screen");
  // Qualified because the member of the same name hides the drawing function; a plain call would
  // look up this member instead.
  platform::paint(m, seed.x, seed.y, colour, border);
}

void PcConsole::put_image(frame::Point at, std::span<const std::uint8_t> picture) {
  Machine& m = machine();
  if (m.mode != Mode::graphics) fault("put image: the text screen has no graphics");
  platform::put_image(m, at.x, at.y, picture);
}

std::vector<std::uint8_t> PcConsole::load_picture(std::string_view file_name,
                                                  std::size_t capacity) {
  const std::string name(file_name);
  // A memory image starts with 0xFD, segment, offset and length.
  constexpr std::size_t image_header = 7;
  std::string bytes;
  try {
    // The limit allows for a header, so that an image whose picture exactly fills the buffer is
    // read. A plain file of up to 7 bytes too many passes as well and is caught by the check after
    // the read.
    bytes = read_regular_file(name, capacity + image_header);
  } catch (const FileReadError& problem) {
    switch (problem.kind()) {
      case FileReadError::Kind::missing:
        fault("load picture: no picture file \"" + name + "\"");
      case FileReadError::Kind::not_regular:
        fault("load picture: \"" + name + "\" " + problem.reason());
      case FileReadError::Kind::too_large: {
        // The size that counts is that of the picture, after a memory image's header.
        std::uint64_t size = problem.size();
        // With a capacity of 100, a 120-byte image file is reported as 113 bytes.
        if (size >= image_header && first_byte(name) == 0xFD) size -= image_header;
        fault("load picture: \"" + name + "\" holds " + std::to_string(size) +
              " bytes, more than the " + std::to_string(capacity) + " bytes of its buffer");
      }
      case FileReadError::Kind::unreadable:
        // Leaves the switch for the general message below it.
        break;
    }
    fault("load picture: \"" + name + "\" " + problem.reason());
  }
  std::size_t skip = 0;
  // Needs a full header as well as the first byte: a file of fewer than 7 bytes is taken as
  // picture data even if it starts with 0xFD.
  if (bytes.size() >= image_header && static_cast<unsigned char>(bytes[0]) == 0xFD)
    skip = image_header;
  // With a capacity of 100, a plain file of 105 bytes is within the read limit of 107 and is
  // refused here.
  if (bytes.size() - skip > capacity)
    fault("load picture: \"" + name + "\" holds " + std::to_string(bytes.size() - skip) +
          " bytes, more than the " + std::to_string(capacity) + " bytes of its buffer");
  return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
}

// --- Keyboard -------------------------------------------------------------

void PcConsole::push_key(const Key& key) {
  Machine& m = machine();
  Key bytes = key;
  if (key.size() == 2 && key[0] == '\0') {
    const int scan = static_cast<unsigned char>(key[1]);
    // Scan codes 59 to 68 are F1 to F10, so F2, code 60, uses slot 1. A key with a text is
    // replaced by it; one with an empty slot goes in as its own two bytes. Each slot ends in NUL,
    // which the string construction relies on.
    if (scan >= 59 && scan <= 68) {
      const auto& text = m.function_keys[static_cast<std::size_t>(scan - 59)];
      if (text[0] != 0) bytes = std::string(reinterpret_cast<const char*>(text.data()));
    }
  }
  // A key or function key text goes in whole or not at all. The counts run on without wrapping,
  // and their difference is the number of waiting bytes.
  if (m.key_tail - m.key_head + bytes.size() > keyboard_capacity) return;  // a full buffer drops it
  for (const char c : bytes)
    m.keys[m.key_tail++ % keyboard_capacity] = static_cast<std::uint8_t>(c);
}

void PcConsole::feed(const KeyFeed& keys) {
  for (const Key& key : keys) {
    if (trace_.active()) trace_.key(format_keys({KeyFeed{key}}));
    push_key(key);
    last_fed_ = key;
  }
}

void PcConsole::snapshot() {
  if (options_.snapshots.empty()) return;
  // A wait after a typed character (a blank among them) shows the same
  // screen with one more character. A new screen is a program's first wait,
  // a pause (pause_mode), a wait after Enter, Esc or an extended key, and a
  // wait after the key that ended a pause.
  const bool pause = (static_cast<int>(session_.block.num(frame::cells::pause_mode)) & 15) != 0;
  const bool typed = last_fed_.size() == 1 && static_cast<unsigned char>(last_fed_[0]) >= ' ' &&
                     !(last_fed_[0] == ' ' && after_pause_);
  after_pause_ = pause;
  if (typed && !pause) return;
  // Numbered in the order of the run: the programs of a chain run one after
  // the other, each adding to the folder.
  const std::filesystem::path folder = options_.snapshots;
  std::error_code error;
  std::size_t kept = 0;
  for (auto entry = std::filesystem::directory_iterator(folder, error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
    ++kept;
  char name[32] = {};
  std::snprintf(name, sizeof name, "%08zu.session", kept + 1);
  Session shown = session_;
  shown.state = ProgramState::waiting_for_key;
  if (!program_.empty()) shown.last_program = program_;
  if (machine_ != &shown.machine) shown.machine = *machine_;
  try {
    save_session(folder / name, shown);
  } catch (const std::exception& problem) {
    fault(std::string("cannot keep the screen for the storyboard: ") + problem.what());
  }
}

std::string PcConsole::pop_key() {
  return take_key(machine());
}

std::string PcConsole::inkey() {
  if (live_) publish_changes(live_->area());  // a program that polls for keys shows its screen
  return pop_key();
}

std::string PcConsole::wait_key() {
  bool announced = false;  // this wait has been counted
  for (;;) {
    const std::uint32_t seen = live_ ? live_->area().keys_signal.load() : 0;
    if (std::string key = pop_key(); !key.empty()) return key;
    if (script_done() && live_) {
      // A person types at the front end; it wakes us when a key arrives. A
      // front end that went away leaves the session waiting for a key. When
      // the front end is the chain's runner the kernel ends this process with
      // it, so the wait needs no timeout: an idle learner costs nothing.
      if (!front_end_alive(live_->area())) finish(ProgramState::waiting_for_key, exit_keys_ran_out);
      trace_.flush();  // a person may take long to answer
      if (announced) {
        publish_changes(live_->area());
      } else {
        announce_wait(live_->area());
        announced = true;
      }
      const bool dies_with_front_end =
          options_.runner > 0 && options_.runner == live_->area().front_end_pid;
      if (keep_pending_) {
        // A person who takes a moment over this screen gets it kept; one
        // who answers at once costs no save.
        wait_for_keys(live_->area(), seen, keep_after_ms);
        if (live_->area().keys_signal.load() == seen) {
          keep_pending_ = false;
          save_or_exit(ProgramState::waiting_for_key);
        }
        continue;
      }
      wait_for_keys(live_->area(), seen, dies_with_front_end ? no_timeout : 1000);
      continue;
    }
    snapshot();
    if (script_done()) finish(ProgramState::waiting_for_key, exit_keys_ran_out);
    KeyFeed next;
    try {
      next = next_script_feed();
    } catch (const KeyNotationError& problem) {
      fault(std::string("the key script does not read as keys: ") + problem.what());
    } catch (const SessionError& problem) {
      fault(std::string("the key script cannot be read: ") + problem.what());
    }
    feed(next);
  }
}

void PcConsole::give_back_keys() {
  if (live_) return;
  session_.key_script_fed = 0;
  const Machine& found = at_start_->machine;
  machine().keys = found.keys;
  machine().key_head = found.key_head;
  machine().key_tail = found.key_tail;
}

// Sets a mark and saves nothing itself; the save is made in wait_key(). Without a front end the
// mark stays off.
void PcConsole::keep_place() {
  keep_pending_ = live_.has_value();
}

void PcConsole::discard_waiting_keys() {
  // The bytes stay in the ring, but with head and tail equal they no longer count as waiting.
  machine().key_head = machine().key_tail;
}

// Counts bytes, not keys: an extended key adds two, so asking for 1 can return 2. For n of 0 or
// less it returns at once with nothing.
std::string PcConsole::input_keys(int n) {
  std::string out;
  while (static_cast<int>(out.size()) < n) out += wait_key();
  return out;
}

void PcConsole::set_function_key(int n, std::string_view text) {
  check_range("key", "function key", n, 1, 10);
  auto& slot = machine().function_keys[static_cast<std::size_t>(n - 1)];
  // Cleared first, and at most 15 of the 16 bytes are filled, which keeps the NUL that push_key()
  // depends on. An empty text gives the key back its own code.
  slot.fill(0);
  const std::size_t length = std::min<std::size_t>(text.size(), function_key_text_length);
  std::memcpy(slot.data(), text.data(), length);
}

// --- Sound and time -------------------------------------------------------

void PcConsole::beep() {
  trace_.beep();
  if (live_) queue_sound(live_->area(), SoundKind::beep, "");
}

void PcConsole::play(std::string_view tune) {
  // Parsed just for the check, before anything is traced or queued; the front end is sent the
  // text, not the notes.
  parse_tune(tune);  // a tune that does not parse is a fault
  trace_.tune(tune);
  if (live_) queue_sound(live_->area(), SoundKind::tune, tune);
}

// `speed` is the milliseconds of one step: 0.5 with 3000 steps gives 1500 ms. The result lies
// between 0 and one hour, so an infinite product also gives a finite pause.
double delay_milliseconds(double speed, long steps) {
  constexpr double longest = 3600.0 * 1000.0;
  const double ms = speed * static_cast<double>(steps);
  if (!(ms > 0)) return 0;  // NaN too
  return std::min(ms, longest);
}

void PcConsole::delay(long steps) {
  trace_.delay(steps);
  if (options_.live.empty() || steps <= 0) return;  // a scripted run takes no time
  // Shown before the pause, or the person would see the finished screen only after it.
  if (live_) publish_changes(live_->area());
  const double ms = delay_milliseconds(session_.speed, steps);
  if (ms <= 0) return;
  // 1500 ms split into 1 s and 500 * 1000000 ns.
  timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(std::fmod(ms, 1000.0) * 1e6)};
  // An interrupted sleep writes the time left into `pause`, so the loop sleeps for the rest and
  // not from the start.
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// --- Lesson text file -----------------------------------------------------

std::string PcConsole::read_record(int n) {
  return lesson_.record(session_.lesson, n);
}

frame::PrinterStatus PcConsole::lprint(std::string_view text, bool line_end) {
  if (job_ == Job::none) {
    // A job this program printed whole before it was cut short is not
    // printed again; any other is recorded before its first byte goes.
    const std::string cut = program_ + " sending@";
    if (session_.print_job == program_ + " done") {
      job_ = Job::not_again;
    } else {
      // A file that a cut job of this program left bytes in gets them
      // taken back: the job is printed whole, once.
      if (session_.print_job.starts_with(cut)) {
        std::uint64_t size = 0;
        const std::string_view digits = std::string_view(session_.print_job).substr(cut.size());
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), size);
        if (error == std::errc() && end == digits.data() + digits.size())
          printer_.take_back_to(size);
      }
      const std::optional<std::uint64_t> start = printer_.job_start();
      record_print_job(start ? "sending@" + std::to_string(*start) : std::string("sending"));
      job_ = Job::sending;
    }
  }
  if (job_ == Job::not_again) return frame::PrinterStatus::ok;
  std::string bytes(text);
  if (line_end) bytes += "\r\n";
  const frame::PrinterStatus status = printer_.write(bytes);
  if (status != frame::PrinterStatus::ok) job_ = Job::failed;
  return status;
}

// --- Program control ------------------------------------------------------

void PcConsole::save(ProgramState state) {
  session_.state = state;
  // Handed over or ended, the program's print job is behind it; cut short
  // (keys out, a fault) it starts again, and its record stays. The record
  // of another program stays too: the runner hands the session to the
  // program that is to start again.
  if ((state == ProgramState::handed_over || state == ProgramState::ended) && !program_.empty() &&
      session_.print_job.starts_with(program_ + " "))
    session_.print_job.clear();
  if (!program_.empty()) session_.last_program = program_;
  if (machine_ != &session_.machine) session_.machine = *machine_;
  // The session is this chain's: a file someone else wrote since it was
  // loaded (the run that owned it has gone and another took over) is never
  // overwritten with this program's older state.
  const std::optional<std::uint64_t> on_disk = session_generation(path_);
  if (on_disk.value_or(0) != session_.generation || (!on_disk && session_.generation != 0))
    throw SessionError(path_.string() + ": the session was changed by another run since " +
                       (program_.empty() ? std::string("this run") : program_) +
                       " started; its state is not saved over it");
  session_.generation = save_session(path_, session_);
  if (live_) publish_changes(live_->area());
}

void PcConsole::record_print_job(std::string_view what) {
  Session& record = *at_start_;
  record.print_job = program_ + " " + std::string(what);
  record.generation = session_.generation;
  try {
    const std::optional<std::uint64_t> on_disk = session_generation(path_);
    if (on_disk.value_or(0) != session_.generation)
      throw SessionError(path_.string() + ": the session was changed by another run since " +
                         program_ + " started; its print job is not recorded over it");
    session_.generation = save_session(path_, record);
  } catch (const SessionError& problem) {
    // Without the record the job could be printed twice: it is not begun,
    // or, printed, the program stops before anything else is lost.
    trace_.flush();
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), problem.what());
    std::fflush(stderr);
    std::_Exit(exit_other);
  }
  record.generation = session_.generation;
  session_.print_job = record.print_job;
}

void PcConsole::end_print_job() {
  const bool whole = printer_.close();
  if (job_ == Job::sending && whole) record_print_job("done");
  job_ = Job::none;
}

void PcConsole::save_or_exit(ProgramState state) {
  try {
    save(state);
  } catch (const SessionError& problem) {
    trace_.flush();
    // Named by the program whose state it is, as its faults are.
    if (program_.empty()) {
      std::fprintf(stderr, "%s\n", problem.what());
    } else {
      std::fprintf(stderr, "%s: %s\n", program_.c_str(), problem.what());
    }
    std::fflush(stderr);
    std::_Exit(exit_other);
  }
}

void PcConsole::finish(ProgramState state, int status) {
  end_print_job();
  trace_.flush();
  save_or_exit(state);
  std::fflush(stdout);
  std::_Exit(status);
}

void PcConsole::start_program(std::string_view name) {
  start(name, false);
}

void PcConsole::start(std::string_view name, bool first) {
  const std::string wanted(name);
  if (!first && wanted == options_.stop_at) finish(ProgramState::handed_over, exit_stopped);
  if (starts_ >= options_.max_starts) finish(ProgramState::handed_over, exit_max_starts);
  const std::string& programs = options_.programs.empty() ? session_.programs : options_.programs;
  if (const std::string problem = program_problem(programs, wanted); !problem.empty())
    fault(problem);
  const std::filesystem::path executable = std::filesystem::path(programs) / wanted;
  end_print_job();
  session_.fault.clear();
  save_or_exit(ProgramState::handed_over);
  trace_.start(wanted);
  trace_.flush();
  setenv("COURSE_STARTS", std::to_string(starts_ + 1).c_str(), 1);
  std::string argv0 = wanted;
  char* argv[] = {argv0.data(), nullptr};
  execv(executable.c_str(), argv);
  fault("start program: cannot start \"" + executable.string() + "\": " + std::strerror(errno));
}

void PcConsole::end_program() {
  // The exit status is the same as for a stop at the chosen name; the saved state tells the two
  // apart.
  finish(ProgramState::ended, exit_stopped);
}

void PcConsole::stop_with_fault(std::string_view program, std::string_view message) {
  // Converted to UTF-8 for stderr alone; the trace and the session receive the message as it came.
  const std::string shown = cp437_to_utf8(program) + ": " + cp437_to_utf8(message);
  std::fprintf(stderr, "%s\n", shown.c_str());
  trace_.fault(message);
  session_.fault = std::string(message);
  // save() records program_ as the last program, so the session names the one that the fault is
  // reported for. An empty name keeps the current one.
  if (!program.empty()) program_ = std::string(program);
  finish(ProgramState::fault, exit_fault);
}

}  // namespace platform

// The console of the virtual PC: the session's machine behind the console
// services. A program opens it at its start from the session named in the
// environment (launch.h) and saves the session whenever it hands over, waits
// for keys that a headless run does not have, or stops with a fault.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "frame/console.h"
#include "platform/keys.h"
#include "platform/launch.h"
#include "platform/lesson_file.h"
#include "platform/live.h"
#include "platform/printer.h"
#include "platform/session.h"
#include "platform/trace.h"

namespace platform {

// The pause of a delay of `steps` at `speed` milliseconds a step: at most an
// hour however large either is, and none for a value that is not a positive
// number.
double delay_milliseconds(double speed, long steps);

class PcConsole final : public frame::Console {
 public:
  // `program` is the name of the running program, for the record. A session
  // handed over is moved in (its block image and machine state are copied
  // once: they are arrays).
  PcConsole(std::filesystem::path session_path, const Session& session, RunOptions options,
            long starts, std::string program);
  PcConsole(std::filesystem::path session_path, Session&& session, RunOptions options, long starts,
            std::string program);
  // Loads the session file in place (a SessionError says what is wrong).
  PcConsole(std::filesystem::path session_path, RunOptions options, long starts,
            std::string program);
  ~PcConsole() override;

  frame::Block& block() override { return session_.block; }
  // The machine: the session's own, or the shared one of an attached front end.
  Machine& machine() { return *machine_; }
  Session& session() { return session_; }
  // Feeds of the key script not yet given to a wait.
  std::size_t script_left() const;

  void screen(frame::ScreenMode mode) override;
  void width(int columns) override;
  void color(std::optional<int> foreground, std::optional<int> background,
             std::optional<int> border) override;
  void graphics_color(std::optional<int> background, std::optional<int> palette) override;
  void cls() override;
  void locate(std::optional<int> row, std::optional<int> column, std::optional<bool> visible,
              std::optional<int> start, std::optional<int> stop) override;
  int cursor_row() const override { return machine_->cursor_row; }
  int cursor_column() const override { return machine_->cursor_column; }
  int columns() const override { return machine_->width; }
  frame::ScreenMode mode() const override;
  void print(std::string_view text, bool line_end) override;
  void store_byte(int location, int value) override;
  void line(std::optional<frame::Point> from, frame::Point to, std::optional<int> colour,
            frame::Shape shape) override;
  void paint(frame::Point seed, int colour, int border) override;
  void put_image(frame::Point at, std::span<const std::uint8_t> picture) override;
  std::vector<std::uint8_t> load_picture(std::string_view file_name, std::size_t capacity) override;

  std::string inkey() override;
  std::string wait_key() override;
  void discard_waiting_keys() override;
  std::string input_keys(int n) override;
  void keep_place() override;
  void set_function_key(int n, std::string_view text) override;

  void beep() override;
  void play(std::string_view tune) override;
  void delay(long steps) override;

  std::string read_record(int n) override;
  frame::PrinterStatus lprint(std::string_view text, bool line_end) override;

  [[noreturn]] void start_program(std::string_view name) override;
  [[noreturn]] void end_program() override;
  [[noreturn]] void stop_with_fault(std::string_view program, std::string_view message) override;
  // The key script back to where this program found it, and the keyboard
  // buffer with it; a front end's keyboard is left alone.
  void give_back_keys() override;

  // Starts `name` from the session's program directory, as every program
  // start does: checks the name, counts the start, saves and execs.
  [[noreturn]] void start(std::string_view name, bool first);

 private:
  void attach();
  void save(ProgramState state);
  // A save that fails ends the process with its one message.
  void save_or_exit(ProgramState state);
  // Saves the session as this program found it with print_job "PROGRAM what".
  void record_print_job(std::string_view what);
  // Ends the program's print job; called before its last save.
  void end_print_job();
  [[noreturn]] void finish(ProgramState state, int status);
  std::string pop_key();
  bool script_done() const;
  // The next feed of the key script, wherever the session keeps it.
  KeyFeed next_script_feed();
  void feed(const KeyFeed& keys);
  // The session as it stands into the snapshot folder, at a scripted wait
  // that shows a new screen.
  void snapshot();
  void push_key(const Key& key);

  std::filesystem::path path_;
  Session session_;
  RunOptions options_;
  long starts_ = 0;
  std::string program_;
  Trace trace_;
  Printer printer_;
  LessonFile lesson_;
  std::optional<LiveMapping> live_;
  Machine* machine_ = nullptr;
  bool keep_pending_ = false;  // keep_place() asked; kept at a wait for a person
  // The session as this program found it, for the saves that record its
  // print job: a start over one of them starts the program from its start.
  std::unique_ptr<Session> at_start_;
  enum class Job { none, sending, failed, not_again };
  Job job_ = Job::none;
  // The last key fed from the key script in this program; "" before the first.
  Key last_fed_;
  bool after_pause_ = false;  // the last scripted wait was a pause
  // Of a key script left in the session file: the bytes read last, from
  // byte window_at_ of the script on.
  std::string window_;
  std::size_t window_at_ = 0;
};

}  // namespace platform

// One learner's course being played for a browser: a `course play COURSE_DIR
// --session FILE --display stream` process, exactly as a learner would take
// the course in a terminal, with the stream display's messages read from its
// output and keys written to its input. A page attaches to it; when the page
// goes, the course keeps running for a short while so that a reload goes on
// where it was, then it is stopped (the session keeps its last hand-over).
#pragma once

#include <sys/types.h>

// Asio 1.74 uses std::exchange without including <utility> under C++20.
#include <utility>
// clang-format off
#include <boost/asio.hpp>
// clang-format on
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace server {

namespace asio = boost::asio;

class Player : public std::enable_shared_from_this<Player> {
 public:
  // How the process ended, told from its exit status and the last line it
  // wrote on its standard error.
  enum class EndKind { ended, killed, failed, disk_full, in_use, save_failed };
  struct Ending {
    EndKind kind = EndKind::ended;
    std::string cause;  // for the server's log: the status and the last line
  };
  static Ending ending_of(int status, std::string_view last_line);

  struct Events {
    std::function<void(std::string message)> message;  // a stream display message
    std::function<void(const Ending& ending)> ended;   // the process is gone
  };

  Player(asio::io_context& io, std::filesystem::path course_command, std::filesystem::path course,
         std::filesystem::path session);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Starts the process; throws std::runtime_error when it cannot.
  void start(Events events);
  void set_events(Events events) { events_ = std::move(events); }
  // A key (one byte, or NUL and a scan code), or a request for the whole screen.
  void send_key(std::string_view key);
  void ask_refresh();
  // Asks the process to stop (it keeps the session); idempotent.
  void stop();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Called when the process has been reaped.
  void reaped(int status);

 private:
  void read_header();
  void read_errors();
  void read_body(std::uint32_t length);
  void write_next();
  void send(std::string payload);

  asio::io_context& io_;
  std::filesystem::path command_;
  std::filesystem::path course_;
  std::filesystem::path session_;
  asio::posix::stream_descriptor output_;
  asio::posix::stream_descriptor input_;
  asio::posix::stream_descriptor errors_;
  std::array<char, 512> error_chunk_{};
  std::string error_line_;  // the line being read
  std::string last_error_;  // the last whole line
  std::array<unsigned char, 4> header_{};
  std::string body_;
  std::deque<std::string> writes_;
  Events events_;
  pid_t pid_ = -1;
  bool stopping_ = false;
};

}  // namespace server

/*
 * Spawns the course command with a pipe on each of its three standard streams and passes traffic
 * between them and the Events callbacks. start() begins two independent read loops: read_header
 * and read_body take turns on the output, while read_errors follows the error stream. Writes go
 * through a queue with one async_write in flight. reaped() takes the wait status once the process
 * is gone, closes the descriptors and reports the ending.
 */
#include "server/player.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace server {

namespace {

// Upper bound on a length that read_header accepts, so that a garbled header cannot make read_body
// allocate up to 4 GB.
constexpr std::uint32_t largest_message = 4 * 1024 * 1024;

// Puts the size in front as four bytes, lowest first, the order read_header decodes. The payload
// "Ka" becomes 02 00 00 00 4B 61.
std::string framed(std::string_view payload) {
  std::string out;
  const auto size = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) out += static_cast<char>((size >> (8 * i)) & 0xFF);
  out += payload;
  return out;
}

}  // namespace

Player::Player(asio::io_context& io, std::filesystem::path course_command,
               std::filesystem::path course, std::filesystem::path session)
    : io_(io),
      command_(std::move(course_command)),
      course_(std::move(course)),
      session_(std::move(session)),
      output_(io),
      input_(io),
      errors_(io) {}

Player::~Player() {
  stop();
}

// The Player must already be owned by a shared_ptr, since the read loops begun at the end call
// shared_from_this().
void Player::start(Events events) {
  events_ = std::move(events);
  int to_child[2] = {-1, -1};
  int from_child[2] = {-1, -1};
  int errors[2] = {-1, -1};
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0 ||
      pipe2(errors, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the order added: the pipe ends must be copied onto 0, 1 and 2 before
  // everything from 3 up is closed. The copies do not carry O_CLOEXEC, so they survive the exec.
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  // Nothing else of the server's: not other learners' connections (Asio's
  // sockets are inherited), the database or the server's event descriptors.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group, so that a stop reaches every program of the run,
  // and the server's signal mask and handlers left behind.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so these are put back to their defaults by name.
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> args{command_.string(), "play",      course_.string(), "--session",
                                session_.string(), "--display", "stream"};
  std::vector<char*> argv;
  // argv points into the strings of args, which must not change or go away before the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, hence strerror(failed) and not errno.
  const int failed =
      posix_spawn(&pid, command_.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The child has its own copies. If the server kept the write ends open, its reads would never
  // see end of file.
  close(to_child[0]);
  close(from_child[1]);
  close(errors[1]);
  if (failed != 0) {
    close(to_child[1]);
    close(from_child[0]);
    close(errors[0]);
    throw std::runtime_error("cannot start " + command_.string() + ": " + std::strerror(failed));
  }
  pid_ = pid;
  input_.assign(to_child[1]);
  output_.assign(from_child[0]);
  // Read without blocking, also at the end, when a program of the course
  // may still hold the pipe.
  fcntl(errors[0], F_SETFL, fcntl(errors[0], F_GETFL) | O_NONBLOCK);
  errors_.assign(errors[0]);
  read_header();
  read_errors();
}

// What the course writes on its standard error goes on to the server's,
// and its last line is kept to tell why it stopped.
void Player::read_errors() {
  // The handler's copy of self keeps the Player alive while a read is pending; the other
  // asynchronous calls do the same.
  auto self = shared_from_this();
  errors_.async_read_some(asio::buffer(error_chunk_),
                          [self](const boost::system::error_code& error, std::size_t n) {
                            // A chunk may end in mid-line, so error_line_ carries over: "ab\ncd"
                            // logs "ab" and leaves "cd" for the next read. Beyond 1000 bytes the
                            // rest of a line is dropped.
                            for (std::size_t i = 0; i < n; ++i) {
                              const char c = self->error_chunk_[i];
                              if (c == '\n') {
                                std::cerr << "course serve: " << self->session_.filename().string()
                                          << ": " << self->error_line_ << '\n';
                                // A blank line does not replace the last one that said something.
                                if (!self->error_line_.empty())
                                  self->last_error_ = std::move(self->error_line_);
                                self->error_line_.clear();
                              } else if (self->error_line_.size() < 1000) {
                                self->error_line_ += c;
                              }
                            }
                            if (!error) self->read_errors();
                          });
}

Player::Ending Player::ending_of(int status, std::string_view last_line) {
  Ending ending;
  const auto has = [&](std::string_view text) {
    return last_line.find(text) != std::string_view::npos;
  };
  // A clean exit keeps the defaults, EndKind::ended and an empty cause, whatever the last line
  // says.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ending;
  if (WIFSIGNALED(status)) {
    ending.kind = EndKind::killed;
    ending.cause = "killed by signal " + std::to_string(WTERMSIG(status));
  } else {
    ending.cause = "exit status " + std::to_string(WEXITSTATUS(status));
    // The order decides: "cannot write the session file: No space left on device" also matches
    // "cannot write", but counts as disk_full because space is tested first. The text also goes
    // before the status; only without a match does 143 (128 + SIGTERM) mean killed.
    if (has("in use"))
      ending.kind = EndKind::in_use;
    else if (has("No space left") || has("Disk quota exceeded"))
      ending.kind = EndKind::disk_full;
    else if (has("cannot save") || has("cannot write"))
      ending.kind = EndKind::save_failed;
    else if (WEXITSTATUS(status) > 128)
      ending.kind = EndKind::killed;
    else
      ending.kind = EndKind::failed;
  }
  if (!last_line.empty()) ending.cause += ": " + std::string(last_line);
  return ending;
}

void Player::read_header() {
  auto self = shared_from_this();
  asio::async_read(
      output_, asio::buffer(header_), [self](const boost::system::error_code& error, std::size_t) {
        if (error) return;  // the process closed its output: it is ending
        // The bytes are unsigned char, so none is sign-extended: 00 01 00 00 gives 256.
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
          length |= static_cast<std::uint32_t>(self->header_[static_cast<std::size_t>(i)])
                    << (8 * i);
        // After a length that cannot be right there is no telling where the next message starts,
        // so reading ends here for good.
        if (length == 0 || length > largest_message) {
          self->stop();
          return;
        }
        self->read_body(length);
      });
}

void Player::read_body(std::uint32_t length) {
  body_.resize(length);
  auto self = shared_from_this();
  asio::async_read(output_, asio::buffer(body_),
                   [self](const boost::system::error_code& error, std::size_t) {
                     if (error) return;
                     // Handed on, not kept: a whole screen is a few hundred KB,
                     // which a buffer kept for every learner would hold on to.
                     if (self->events_.message) self->events_.message(std::move(self->body_));
                     // A moved-from string has no specified content, and without a message
                     // callback the body is still there; both cases start afresh. The next header
                     // is read only after the callback returns, which keeps the messages in order.
                     self->body_ = std::string();
                     self->read_header();
                   });
}

void Player::send(std::string payload) {
  if (pid_ <= 0 || !input_.is_open()) return;
  // The front of the queue is the message being written, so a size of 1 means that no write was
  // under way. push_back on a deque leaves the front element in place, and with it the buffer that
  // Asio reads from.
  writes_.push_back(framed(payload));
  if (writes_.size() == 1) write_next();
}

void Player::write_next() {
  auto self = shared_from_this();
  asio::async_write(input_, asio::buffer(writes_.front()),
                    [self](const boost::system::error_code& error, std::size_t) {
                      self->writes_.pop_front();
                      if (error) {
                        // What was queued behind a failed write is dropped.
                        self->writes_.clear();
                        return;
                      }
                      if (!self->writes_.empty()) self->write_next();
                    });
}

// The length travels in the frame, so a key that begins with NUL goes through whole.
void Player::send_key(std::string_view key) {
  send("K" + std::string(key));
}

void Player::ask_refresh() {
  send("R");
}

void Player::stop() {
  // The test of pid_ matters after reaped(): kill(-1, ...) would signal every process the server
  // is allowed to signal.
  if (pid_ <= 0 || stopping_) return;
  stopping_ = true;
  // `course play` stops its programs and keeps the session.
  kill(pid_, SIGTERM);
}

void Player::reaped(int status) {
  // Cleared first, so that the ended callback sees running() as false and a later stop() cannot
  // hit a process that was given the same pid.
  pid_ = -1;
  boost::system::error_code ignored;
  input_.close(ignored);
  output_.close(ignored);
  // The last words on standard error may still be in the pipe.
  std::array<char, 4096> rest{};
  for (;;) {
    // start() made this descriptor non-blocking, so an empty pipe gives -1 and ends the loop even
    // if another process still holds the write end.
    const ssize_t got = ::read(errors_.native_handle(), rest.data(), rest.size());
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (rest[static_cast<std::size_t>(i)] == '\n') {
        if (!error_line_.empty()) last_error_ = std::move(error_line_);
        error_line_.clear();
      } else if (error_line_.size() < 1000) {
        error_line_ += rest[static_cast<std::size_t>(i)];
      }
    }
  }
  // A last line without a newline counts too.
  if (!error_line_.empty()) last_error_ = error_line_;
  errors_.close(ignored);
  if (events_.ended) events_.ended(ending_of(status, last_error_));
}

}  // namespace server

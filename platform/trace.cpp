#include "platform/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "platform/cp437.h"

namespace platform {

using json = nlohmann::ordered_json;

Trace::Trace(const std::string& path) {
  if (path.empty()) return;
  // Readable by its owner only: a trace holds what a learner typed. Only a
  // regular file takes it; opening a FIFO or a device never waits.
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  struct stat info {};
  if (fd_ >= 0 && (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd_);
    fd_ = -1;
  }
}

Trace::~Trace() {
  if (fd_ < 0) return;
  flush();
  close(fd_);
}

namespace {

// Gathered lines are written once this many bytes wait.
constexpr std::size_t flush_at = 64 * 1024;

}  // namespace

void Trace::add_line(const std::string& line) {
  pending_ += line;
  pending_ += '\n';
  if (pending_.size() >= flush_at) flush();
}

void Trace::flush() {
  if (fd_ < 0 || pending_.empty()) return;
  // Whole lines in one write each time: O_APPEND keeps them together.
  std::size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t written = write(fd_, pending_.data() + done, pending_.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;  // a trace that cannot be written does not stop the run
    done += static_cast<std::size_t>(written);
  }
  pending_.clear();
}

void Trace::start(std::string_view program) {
  if (!active()) return;
  add_line(json{{"event", "start"}, {"program", cp437_to_utf8(program)}}.dump());
}

void Trace::key(std::string_view key_notation) {
  if (!active()) return;
  add_line(json{{"event", "key"}, {"key", std::string(key_notation)}}.dump());
}

void Trace::print(int row, int column, std::string_view text) {
  if (!active()) return;
  add_line(json{{"event", "print"}, {"row", row}, {"col", column}, {"text", cp437_to_utf8(text)}}
               .dump());
}

void Trace::beep() {
  if (!active()) return;
  add_line(json{{"event", "beep"}}.dump());
}

void Trace::tune(std::string_view text) {
  if (!active()) return;
  add_line(json{{"event", "tune"}, {"text", cp437_to_utf8(text)}}.dump());
}

void Trace::delay(long steps) {
  if (!active()) return;
  add_line(json{{"event", "delay"}, {"steps", steps}}.dump());
}

void Trace::printer(std::string_view bytes) {
  if (!active()) return;
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  // Line ends and form feeds keep their own characters in the JSON text.
  std::string shown;
  for (const char c : text) {
    if (c == '\n' || c == '\f') {
      shown += c;
    } else {
      append_utf8(shown, cp437_to_unicode(static_cast<std::uint8_t>(c)));
    }
  }
  add_line(json{{"event", "printer"}, {"text", shown}}.dump());
}

void Trace::printer_fault(int code, std::string_view reason) {
  if (!active()) return;
  json event{{"event", "printer_fault"}, {"code", code}};
  if (!reason.empty()) event["reason"] = std::string(reason);
  // A reason from a spooler or a file name need not be UTF-8.
  add_line(event.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Trace::fault(std::string_view message) {
  if (!active()) return;
  add_line(json{{"event", "fault"}, {"message", cp437_to_utf8(message)}}.dump());
}

}  // namespace platform

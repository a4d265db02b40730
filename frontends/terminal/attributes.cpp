/*
 * Asks the terminal for its device attributes and keeps the answer apart from typed keys.
 * ask_device_attributes collects bytes until find_device_attributes sees a whole answer or the
 * time is up, and says_sixel reads the parameters of such an answer. For an answer that comes
 * later, LateAnswer checks the held characters with answer_prefix as each one is fed in.
 */
#include "frontends/terminal/attributes.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace frontends::terminal {

namespace {

constexpr std::string_view answer_start = "\x1b[?";

bool parameter_character(char32_t c) {
  return (c >= U'0' && c <= U'9') || c == U';';
}

// Whether `held` is an answer begun (true) and `whole` set when it ended.
bool answer_prefix(std::u32string_view held, bool& whole) {
  whole = false;
  for (std::size_t i = 0; i < held.size(); ++i) {
    const char32_t c = held[i];
    if (i < answer_start.size()) {
      if (c != static_cast<char32_t>(answer_start[i])) return false;
    } else if (c == U'c' && i + 1 == held.size()) {
      whole = true;
    } else if (!parameter_character(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<Span> find_device_attributes(std::string_view bytes) {
  // A start that does not run on to 'c' is passed over and the search goes on behind it. "ab" ESC
  // "[?62;4cx" gives at 2, length 8.
  for (std::size_t at = bytes.find(answer_start); at != std::string_view::npos;
       at = bytes.find(answer_start, at + 1)) {
    std::size_t end = at + answer_start.size();
    while (end < bytes.size() && parameter_character(static_cast<unsigned char>(bytes[end]))) ++end;
    if (end < bytes.size() && bytes[end] == 'c') return Span{at, end + 1 - at};
  }
  return std::nullopt;
}

bool says_sixel(std::string_view answer) {
  const std::optional<Span> span = find_device_attributes(answer);
  if (!span) return false;
  std::string_view parameters =
      answer.substr(span->at + answer_start.size(), span->length - answer_start.size() - 1);
  bool first = true;
  int terminal_class = 0;
  while (!parameters.empty()) {
    const std::size_t end = std::min(parameters.find(';'), parameters.size());
    // Stays -1 when the parameter is empty, so it matches nothing. For "62;4;22" the class becomes
    // 62 and the 4 then returns true; for "1;4" the class is too low.
    int value = -1;
    std::from_chars(parameters.data(), parameters.data() + end, value);
    if (first)
      terminal_class = value;
    else if (value == 4 && terminal_class >= 62)
      return true;
    first = false;
    parameters.remove_prefix(std::min(end + 1, parameters.size()));
  }
  return false;
}

DeviceAttributes ask_device_attributes(int in, int out, std::chrono::milliseconds limit) {
  DeviceAttributes result;
  std::string_view request = device_attributes_request;
  while (!request.empty()) {
    const ssize_t done = ::write(out, request.data(), request.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return result;
    request.remove_prefix(static_cast<std::size_t>(done));
  }
  using Clock = std::chrono::steady_clock;
  // Fixed once, so bytes that trickle in do not extend the wait.
  const auto deadline = Clock::now() + limit;
  std::string got;
  for (;;) {
    if (const std::optional<Span> span = find_device_attributes(got)) {
      result.answer = got.substr(span->at, span->length);
      // Keys from both sides of the answer are joined: "hi" before and "x" after give "hix".
      result.typed = got.substr(0, span->at) + got.substr(span->at + span->length);
      return result;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd waiting{in, POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[256];
    const ssize_t read = ::read(in, buffer, sizeof buffer);
    if (read < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (read <= 0) break;
    got.append(buffer, static_cast<std::size_t>(read));
  }
  // Without a whole answer, everything read counts as typed, even the beginning of one.
  result.typed = std::move(got);
  return result;
}

std::u32string LateAnswer::feed(char32_t character) {
  if (!expected_) return std::u32string(1, character);
  held_ += character;
  bool whole = false;
  if (answer_prefix(held_, whole)) {
    if (whole) {
      held_.clear();
      expected_ = false;
    }
    return {};
  }
  // Not an answer: what was held are keys; an ESC may begin the answer.
  std::u32string keys;
  keys.swap(held_);
  // After ESC ESC the first is given back as a key and the second held, as the answer may start
  // there. ESC [ A gives back all three.
  if (character == U'\x1b') {
    keys.pop_back();
    held_.push_back(character);
  }
  return keys;
}

std::u32string LateAnswer::idle() {
  // A lone ESC or ESC [ is released here; from ESC [ ? on, the characters stay held until feed()
  // decides.
  if (held_.size() >= answer_start.size()) return {};
  std::u32string keys;
  keys.swap(held_);
  return keys;
}

}  // namespace frontends::terminal

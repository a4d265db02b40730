// A fault stops the running program with a message (a row or column out of
// range, a record not in the lesson file, a missing picture or program, input
// beyond a program's limits). The frame's start-up reports it and keeps the
// session as it stood.
#pragma once

#include <stdexcept>
#include <string>

namespace frame {

class Fault : public std::runtime_error {
 public:
  explicit Fault(const std::string& message) : std::runtime_error(message) {}
};

[[noreturn]] inline void fault(const std::string& message) {
  throw Fault(message);
}

}  // namespace frame

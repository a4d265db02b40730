// The commands of the course server's executable: `serve` and `learner`.
#pragma once

#include <span>
#include <stdexcept>
#include <string>

namespace server {

using Args = std::span<const std::string>;

// Ends a command with an exit status (2 for a usage error) and a message.
class CommandFailure : public std::runtime_error {
 public:
  CommandFailure(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

int learner_command(Args args);
int serve_command(Args args);

extern const char* const help_serve;
extern const char* const help_learner;

}  // namespace server

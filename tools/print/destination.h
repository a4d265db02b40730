// Where the helper sends a job: opened once, then the bytes of each printer
// operation, then the end of the job. Each step throws PrintFailure.
#pragma once

#include <string_view>

namespace print {

class Destination {
 public:
  virtual ~Destination() = default;
  virtual void open() = 0;
  virtual void take(std::string_view bytes) = 0;
  virtual void finish() = 0;
};

}  // namespace print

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
  // Some of the work of the job's end that needs none of its bytes, done
  // while the helper waits for them; true while there is more. A step that
  // fails leaves the work to the end, which reports it.
  virtual bool prepare_more() { return false; }
};

}  // namespace print

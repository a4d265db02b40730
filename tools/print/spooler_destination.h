// lp and lp:NAME: a job of the system's print spooler, submitted through its
// library, so that a spooler that is down or a printer it does not know fails
// the first printer operation. The bytes go as UTF-8 text made with the code
// page 437 table (CR, LF and FF kept as controls), or, raw, as they are.
#pragma once

#include <string>

#include "tools/print/destination.h"

namespace print {

class SpoolerDestination : public Destination {
 public:
  // `printer` "" is the spooler's default printer.
  SpoolerDestination(std::string printer, bool raw);
  ~SpoolerDestination() override;
  void open() override;
  void take(std::string_view bytes) override;
  void finish() override;

 private:
  std::string printer_;  // as asked for
  std::string queue_;    // the spooler's name for it
  bool raw_ = false;
  int job_ = 0;
  bool finished_ = false;
};

}  // namespace print

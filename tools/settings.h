// The settings of a session as the command line gives them.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// A printer destination: file:PATH (the path made absolute), lp, lp:PRINTER,
// fail:CODE or fail:CODE@N with CODE 24, 25, 27 or 68. Anything else is a
// NameError. A printer name is letters, digits, "_", "-" and "." and does not
// start with "-", so that it can never read as an option of the spooler.
std::string printer_setting(std::string_view spec);

}  // namespace tools

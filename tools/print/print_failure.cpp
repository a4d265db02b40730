/*
 * Turns errno into a PrintFailure, reading it first because building the message could change its
 * value.
 */
#include "tools/print/print_failure.h"

#include <cerrno>
#include <cstring>

namespace print {

PrintFailure system_failure(const std::string& what) {
  const int error = errno;
  const int code = error == ENOSPC || error == EDQUOT ? out_of_paper : device_fault;
  return PrintFailure(code, what + ": " + std::strerror(error));
}

}  // namespace print

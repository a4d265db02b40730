// Keys as they enter the keyboard buffer, for tests of the front ends.
#pragma once

#include <string>

namespace testsupport {

// The two bytes of an extended key (a function or cursor key): NUL, then the
// scan code.
inline std::string extended_key(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

}  // namespace testsupport

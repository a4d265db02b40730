// A printer failure as the helper reports it: the printer code the program
// gets (24 time-out, 25 device fault, 27 out of paper, 68 device unavailable)
// and what went wrong, in words.
#pragma once

#include <stdexcept>
#include <string>

namespace print {

inline constexpr int device_fault = 25;
inline constexpr int out_of_paper = 27;
inline constexpr int device_unavailable = 68;

class PrintFailure : public std::runtime_error {
 public:
  PrintFailure(int code, const std::string& reason) : std::runtime_error(reason), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// The failure of a system call on `what`, from errno: a full disk is out of
// paper, anything else a device fault.
PrintFailure system_failure(const std::string& what);

}  // namespace print

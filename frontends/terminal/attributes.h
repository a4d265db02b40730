// Asking the terminal what it draws: the primary device attributes request
// (ESC [ c), which nearly every terminal answers with ESC [ ? CLASS ; ... c,
// where attribute 4 of a terminal of class 62 or above says that it draws
// sixel images. The wait for the answer is bounded, so that a terminal that
// never answers delays the start by that much and no more; an answer that
// comes after it is taken out of the keys.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace frontends::terminal {

inline constexpr std::string_view device_attributes_request = "\x1b[c";

// How long the front end waits for the answer at its start.
inline constexpr std::chrono::milliseconds device_attributes_wait{200};

// Where the first whole answer in `bytes` begins and how long it is.
struct Span {
  std::size_t at = 0;
  std::size_t length = 0;
};
std::optional<Span> find_device_attributes(std::string_view bytes);

// Whether an answer says the terminal draws sixel images. (The answers of
// class 1, ESC [ ? 1 ; N c, carry option bits where the others list
// attributes, so only classes 62 and above count.)
bool says_sixel(std::string_view answer);

struct DeviceAttributes {
  std::optional<std::string> answer;  // none: no whole answer within the wait
  std::string typed;                  // every other byte that came meanwhile, in order (keys)
};

// Writes the request to `out` and reads `in` until a whole answer has come or
// `limit` has passed.
DeviceAttributes ask_device_attributes(int in, int out, std::chrono::milliseconds limit);

// Takes a late answer out of the characters read as keys, once it was asked
// for and did not come in time. Characters that may begin the answer are
// held until it is clear whether they do; a key typed alone is given back
// when no more input is waiting.
class LateAnswer {
 public:
  void expect() { expected_ = true; }
  bool expected() const { return expected_; }

  // The characters to take as keys now that `character` was read.
  std::u32string feed(char32_t character);
  // The characters held when no more input is waiting: all but an answer
  // already begun (ESC [ ?, which no key sends), whose rest is on its way.
  std::u32string idle();

 private:
  bool expected_ = false;
  std::u32string held_;
};

}  // namespace frontends::terminal

// Key notation: a character stands for itself; <Enter>, <Esc>, <Tab>, <BS>,
// <Space>, <Left>, <Right>, <Up>, <Down>, <Home>, <End>, <PgUp>, <PgDn>, <Ins>,
// <Del>, <F1> .. <F10>; <lt> for "<"; <N> for the character of code N; <0,N>
// for an extended key of scan code N. The keys between <ahead> and </ahead>
// go in together, at one wait.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One key as it enters the keyboard buffer: one byte, or NUL and a scan code.
using Key = std::string;

// What one wait for a key feeds: one key, or an <ahead> group.
using KeyFeed = std::vector<Key>;

class KeyNotationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The longest key script a session keeps (bytes of notation).
inline constexpr std::size_t max_key_script_bytes = 1u << 20;

// UTF-8 characters are mapped to code page 437; one that has no code is an error.
std::vector<KeyFeed> parse_keys(std::string_view notation);
// The next feed of `notation` from byte `at`, which moves past it; an empty
// feed at the end.
KeyFeed next_feed(std::string_view notation, std::size_t& at);
// "" when `notation` reads as keys, otherwise what is wrong (as the
// KeyNotationError of parse_keys would say); it builds no keys.
std::string check_keys(std::string_view notation);
std::string format_keys(const std::vector<KeyFeed>& feeds);
// Bytes of the keyboard buffer (keys in a row) in key notation.
std::string format_key_bytes(std::string_view bytes);

}  // namespace platform

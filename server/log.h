// The server's log: one line an event on standard error, which the journal
// keeps with its time, in one fixed form an administrator can filter:
//   EVENT KEY=VALUE KEY=VALUE...
// for instance
//   sign-in failed address=203.0.113.7 name="ann"
//   course start learner="ann" course="demo"
// A value is in double quotes when it is a name or a message, with a quote,
// a backslash and every byte outside printable ASCII escaped (\" \\ \xNN),
// so that no value can end its line or pass for another key. Addresses and
// numbers are written bare. A line is one write: lines of threads never mix.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace server::log {

struct Field {
  std::string_view key;
  std::string_view value;
  bool quoted = true;  // false for an address or a number
};

// The line of an event (without its line end).
std::string format(std::string_view event, std::initializer_list<Field> fields);
// Writes the line of an event to standard error.
void event(std::string_view event, std::initializer_list<Field> fields = {});

// A bare field: an address or a number, which needs no quotes.
inline Field bare(std::string_view key, std::string_view value) {
  return {key, value, false};
}

}  // namespace server::log

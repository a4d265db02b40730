/*
 * Maps printed bytes to UTF-8 one character at a time.
 */
#include "tools/print/printed_text.h"

#include "platform/cp437.h"

namespace print {

char32_t printed_character(std::uint8_t code) {
  return code == 0 ? U' ' : platform::cp437_to_unicode(code);
}

std::string spooler_text(std::string_view bytes) {
  std::string out;
  // A first size only: a code above 127 takes two or three bytes in UTF-8, so the string can still
  // grow.
  out.reserve(bytes.size());
  for (const char c : bytes) {
    if (c == '\r' || c == '\n' || c == '\f')
      out += c;
    else
      platform::append_utf8(out, printed_character(static_cast<std::uint8_t>(c)));
  }
  return out;
}

}  // namespace print

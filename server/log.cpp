/*
 * Builds log lines and writes them to standard error, keeping no state between calls. format
 * passes each value through the quoted or the bare writer as its field says; event adds the line
 * end and writes the result.
 */
#include "server/log.h"

#include <unistd.h>

#include <array>
#include <cerrno>

namespace server::log {

namespace {

void append_quoted(std::string& line, std::string_view value) {
  constexpr std::array<char, 16> hex{'0', '1', '2', '3', '4', '5', '6', '7',
                                     '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  line += '"';
  for (const char c : value) {
    // The unsigned value keeps the shift and the range test right for bytes above 0x7f: 0xc3
    // becomes \xc3, not a negative index.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      line += '\\';
      line += c;
    } else if (byte < 0x20 || byte > 0x7e) {
      line += "\\x";
      line += hex.at(byte >> 4);
      line += hex.at(byte & 0xf);
    } else {
      line += c;
    }
  }
  line += '"';
}

// A bare value keeps only the characters of an address or a number, so that
// nothing it carries can split the line.
void append_bare(std::string& line, std::string_view value) {
  // A dash stands for an empty value, so the key still has something after its '='.
  if (value.empty()) line += '-';
  for (const char c : value) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c == '.' || c == ':' || c == '-' || c == '_' || c == '[' || c == ']' ||
                       c == '/';
    line += plain ? c : '?';
  }
}

}  // namespace

std::string format(std::string_view event, std::initializer_list<Field> fields) {
  // The event name and the keys are copied unescaped; only values are escaped.
  std::string line(event);
  for (const Field& field : fields) {
    line += ' ';
    line += field.key;
    line += '=';
    if (field.quoted)
      append_quoted(line, field.value);
    else
      append_bare(line, field.value);
  }
  return line;
}

void event(std::string_view name, std::initializer_list<Field> fields) {
  const std::string line = format(name, fields) + '\n';
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    // Any other failure drops the rest of the line without telling the caller.
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace server::log

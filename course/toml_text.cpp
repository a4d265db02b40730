/*
 * Puts the TOML parser between two passes over UTF-8 text: the first replaces the code points its
 * blank test cannot take with private-use pairs, the second walks the parsed tree and restores
 * them in the string values. Both passes step through the text with one decoder, and a byte it
 * cannot decode is copied unchanged. A file is read whole and then goes the same way as text in
 * memory.
 */
#include "course/toml_text.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "platform/cp437.h"

namespace controller {

namespace {

// The escape: a private-use code point above every one the library tests as
// a blank. Each unsound code point C becomes the escape and U+F0000 + C; the
// escape itself becomes the escape twice.
constexpr char32_t escape_mark = 0xF0000;

bool unsound(char32_t c) {
  return (c >= 0x00A1 && c <= 0x0499) || (c >= 0x2C5E && c <= 0x3057 && c != 0x3000) ||
         (c >= 0xFB26 && c <= 0xFEFE);
}

struct Decoded {
  char32_t c = 0;
  std::size_t length = 0;
};

// The code point at `at`, or nullopt for a byte that starts no whole UTF-8
// sequence (it is kept as it is; the parser refuses it).
std::optional<Decoded> decode(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t c = 0;
  if (byte < 0x80) return Decoded{byte, 1};
  if ((byte & 0xE0) == 0xC0) {
    length = 2;
    c = byte & 0x1F;
  } else if ((byte & 0xF0) == 0xE0) {
    length = 3;
    c = byte & 0x0F;
  } else if ((byte & 0xF8) == 0xF0) {
    length = 4;
    c = byte & 0x07;
  } else {
    return std::nullopt;
  }
  // Checked before the loop, which would otherwise read past the end of a sequence cut short.
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  // The least value a sequence of this length may hold, so that overlong forms are refused: C0 80
  // decodes to 0, below 0x80.
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (c < least || c > 0x10FFFF) return std::nullopt;
  return Decoded{c, length};
}

void unescape_strings(toml::node& node) {
  if (toml::table* table = node.as_table()) {
    for (auto&& [key, value] : *table) unescape_strings(value);
  } else if (toml::array* array = node.as_array()) {
    for (toml::node& element : *array) unescape_strings(element);
  } else if (toml::value<std::string>* text = node.as_string()) {
    text->get() = unescape_unsound_code_points(text->get());
  }
}

}  // namespace

std::string escape_unsound_code_points(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<Decoded> at = decode(text, i);
    if (!at) {
      out += text[i++];
      continue;
    }
    if (unsound(at->c) || at->c == escape_mark) {
      platform::append_utf8(out, escape_mark);
      // U+00E9 becomes U+F0000 U+F00E9. The lowest code point escaped is U+00A1, so the second
      // half of such a pair is never U+F0000, and a doubled mark can only stand for the mark
      // itself.
      platform::append_utf8(out, at->c == escape_mark ? escape_mark : escape_mark + at->c);
    } else {
      out.append(text.substr(i, at->length));
    }
    i += at->length;
  }
  return out;
}

std::string unescape_unsound_code_points(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<Decoded> at = decode(text, i);
    // A mark at the very end has no second half and is copied as it stands.
    if (at && at->c == escape_mark && i + at->length < text.size()) {
      if (const std::optional<Decoded> next = decode(text, i + at->length)) {
        platform::append_utf8(out, next->c == escape_mark ? escape_mark : next->c - escape_mark);
        i += at->length + next->length;
        continue;
      }
    }
    const std::size_t length = at ? at->length : 1;
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

toml::table parse_toml(std::string_view text, std::string_view source) {
  const std::string given = escape_unsound_code_points(text);
  // The escape adds no line breaks, so the line in a parse error is the one the author sees.
  toml::table table = toml::parse(given, source);
  unescape_strings(table);
  return table;
}

toml::table parse_toml_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw toml::parse_error("the file could not be opened", toml::source_position{},
                            std::make_shared<const std::string>(path));
  std::ostringstream text;
  text << file.rdbuf();
  return parse_toml(text.str(), path);
}

}  // namespace controller

#include "course/toml_text.h"

#include <array>
#include <fstream>
#include <sstream>

namespace controller {

namespace {

struct Swap {
  char32_t first = 0;  // the code points the library cannot classify
  char32_t last = 0;
  char32_t to = 0;  // where the first of them goes
};
// Each range and its partner are of one length; the partners are classified
// soundly (and U+00A0, U+3000, U+FEFF and their partners stay themselves).
constexpr std::array<Swap, 6> swaps{{{0x00A1, 0x0499, 0x049B},
                                     {0x049B, 0x0893, 0x00A1},
                                     {0x2C5E, 0x2FFF, 0x2864},
                                     {0x3001, 0x3057, 0x2C07},
                                     {0x2864, 0x2C05, 0x2C5E},
                                     {0x2C07, 0x2C5D, 0x3001}}};
constexpr std::array<Swap, 2> high_swaps{{{0xFB26, 0xFEFE, 0xF72C}, {0xF72C, 0xFB04, 0xFB26}}};

char32_t swapped(char32_t c) {
  for (const Swap& s : swaps)
    if (c >= s.first && c <= s.last) return s.to + (c - s.first);
  for (const Swap& s : high_swaps)
    if (c >= s.first && c <= s.last) return s.to + (c - s.first);
  return c;
}

void put_utf8(std::string& out, char32_t c) {
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
}

void swap_strings(toml::node& node) {
  if (toml::table* table = node.as_table()) {
    for (auto&& [key, value] : *table) swap_strings(value);
  } else if (toml::array* array = node.as_array()) {
    for (toml::node& element : *array) swap_strings(element);
  } else if (toml::value<std::string>* text = node.as_string()) {
    text->get() = swap_unsound_code_points(text->get());
  }
}

}  // namespace

std::string swap_unsound_code_points(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Only two- and three-byte sequences hold the code points swapped.
    std::size_t length = 0;
    char32_t c = 0;
    if ((byte & 0xE0) == 0xC0) {
      length = 2;
      c = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3;
      c = byte & 0x0F;
    }
    bool whole = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) whole = false;
      c = (c << 6) | (next & 0x3F);
    }
    if (!whole || (length == 2 && c < 0x80) || (length == 3 && c < 0x800)) {
      out += text[i];
      ++i;
      continue;
    }
    const char32_t to = swapped(c);
    if (to == c)
      out.append(text.substr(i, length));
    else
      put_utf8(out, to);
    i += length;
  }
  return out;
}

toml::table parse_toml(std::string_view text, std::string_view source) {
  const std::string given = swap_unsound_code_points(text);
  toml::table table = toml::parse(given, source);
  swap_strings(table);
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

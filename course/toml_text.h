// Course scripts and the server's settings read with the TOML library, around
// a fault of the library as Debian ships it: its test for a non-ASCII blank
// reaches a point it marks unreachable for most code points from U+00A1 to
// U+0499, from U+2C5E to U+3057 and from U+FB26 to U+FEFE, wherever a blank
// may come (an author's stray "é" after a value). The text it is given has
// each of those code points escaped as two private-use code points above
// them all, and every string it returns is unescaped, so what an author
// writes comes back as written and a stray one is a parse error.
#pragma once

#include <toml++/toml.h>

#include <string>
#include <string_view>

namespace controller {

// The escape and its inverse: UTF-8 in, UTF-8 out; bytes that are no UTF-8
// stay as they are (the parser refuses them).
std::string escape_unsound_code_points(std::string_view text);
std::string unescape_unsound_code_points(std::string_view text);

// toml::parse of `text` (named `source` in errors), its strings as written.
toml::table parse_toml(std::string_view text, std::string_view source);

// The same of a file read whole; throws toml::parse_error as toml::parse_file.
toml::table parse_toml_file(const std::string& path);

}  // namespace controller

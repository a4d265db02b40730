#include "platform/keys.h"

#include <array>
#include <charconv>

#include "platform/cp437.h"

namespace platform {

namespace {

struct NamedKey {
  std::string_view name;
  bool extended;
  int code;
};

constexpr std::array named_keys{
    NamedKey{"Enter", false, 13}, NamedKey{"Esc", false, 27},   NamedKey{"Tab", false, 9},
    NamedKey{"BS", false, 8},     NamedKey{"Space", false, 32}, NamedKey{"lt", false, '<'},
    NamedKey{"Left", true, 75},   NamedKey{"Right", true, 77},  NamedKey{"Up", true, 72},
    NamedKey{"Down", true, 80},   NamedKey{"Home", true, 71},   NamedKey{"End", true, 79},
    NamedKey{"PgUp", true, 73},   NamedKey{"PgDn", true, 81},   NamedKey{"Ins", true, 82},
    NamedKey{"Del", true, 83},    NamedKey{"F1", true, 59},     NamedKey{"F2", true, 60},
    NamedKey{"F3", true, 61},     NamedKey{"F4", true, 62},     NamedKey{"F5", true, 63},
    NamedKey{"F6", true, 64},     NamedKey{"F7", true, 65},     NamedKey{"F8", true, 66},
    NamedKey{"F9", true, 67},     NamedKey{"F10", true, 68},
};

Key plain(int code) {
  return Key(1, static_cast<char>(code));
}
Key extended(int scan) {
  return Key{'\0', static_cast<char>(scan)};
}

bool number(std::string_view text, int& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0 && value <= 255;
}

Key token_key(std::string_view token) {
  for (const auto& named : named_keys)
    if (named.name == token) return named.extended ? extended(named.code) : plain(named.code);
  int code = 0;
  if (number(token, code)) return plain(code);
  const auto comma = token.find(',');
  int scan = 0;
  if (comma != std::string_view::npos && number(token.substr(0, comma), code) && code == 0 &&
      number(token.substr(comma + 1), scan))
    return extended(scan);
  throw KeyNotationError("unknown key <" + std::string(token) + "> (write <lt> for \"<\")");
}

}  // namespace

std::vector<KeyFeed> parse_keys(std::string_view notation) {
  std::vector<KeyFeed> feeds;
  bool ahead = false;
  KeyFeed group;
  std::size_t i = 0;
  const auto add = [&](Key key) {
    if (ahead) {
      group.push_back(std::move(key));
    } else {
      feeds.push_back(KeyFeed{std::move(key)});
    }
  };
  while (i < notation.size()) {
    if (notation[i] == '<') {
      const auto close = notation.find('>', i + 1);
      if (close == std::string_view::npos)
        throw KeyNotationError("a \"<\" without its \">\" at character " + std::to_string(i + 1) +
                               " (write <lt> for \"<\")");
      const std::string_view token = notation.substr(i + 1, close - i - 1);
      i = close + 1;
      if (token == "ahead") {
        if (ahead) throw KeyNotationError("<ahead> inside <ahead>");
        ahead = true;
        group.clear();
      } else if (token == "/ahead") {
        if (!ahead) throw KeyNotationError("</ahead> without <ahead>");
        ahead = false;
        if (!group.empty()) feeds.push_back(group);
      } else {
        add(token_key(token));
      }
      continue;
    }
    // One UTF-8 character.
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(notation[i]);
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    std::string code;
    try {
      code = utf8_to_cp437(notation.substr(i, length));
    } catch (const std::exception& problem) {
      throw KeyNotationError(problem.what());
    }
    add(code);
    i += length;
  }
  if (ahead) throw KeyNotationError("<ahead> without </ahead>");
  return feeds;
}

namespace {

std::string key_notation(const Key& key) {
  if (key.size() == 2 && key[0] == '\0') {
    const int scan = static_cast<unsigned char>(key[1]);
    for (const auto& named : named_keys)
      if (named.extended && named.code == scan) return "<" + std::string(named.name) + ">";
    return "<0," + std::to_string(scan) + ">";
  }
  const int code = static_cast<unsigned char>(key[0]);
  if (code == '<') return "<lt>";
  for (const auto& named : named_keys)
    if (!named.extended && named.code == code && code != 32 && code != '<')
      return "<" + std::string(named.name) + ">";
  if (code < 32 || code == 127) return "<" + std::to_string(code) + ">";
  return cp437_to_utf8(key);
}

}  // namespace

std::string format_keys(const std::vector<KeyFeed>& feeds) {
  std::string out;
  for (const auto& feed : feeds) {
    const bool group = feed.size() != 1;
    if (group) out += "<ahead>";
    for (const auto& key : feed) out += key_notation(key);
    if (group) out += "</ahead>";
  }
  return out;
}

std::string format_key_bytes(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0' && i + 1 < bytes.size()) {
      out += key_notation(Key{bytes.substr(i, 2)});
      ++i;
    } else {
      out += key_notation(Key(1, bytes[i]));
    }
  }
  return out;
}

}  // namespace platform

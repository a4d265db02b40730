/*
 * Translates between written key notation and the bytes of the keyboard buffer, in both
 * directions. One tokeniser takes a token from a byte position and moves the position on;
 * next_feed groups those tokens into feeds, parse_keys repeats next_feed up to the empty feed that
 * marks the end, and check_keys runs the tokeniser alone to obtain the error text. Formatting goes
 * key by key through key_notation, which searches the same name table as the reader.
 */
#include "platform/keys.h"

#include <array>
#include <charconv>

#include "platform/cp437.h"

namespace platform {

namespace {

// For an extended key the code is the byte after the NUL, otherwise it is the key's only byte. The
// two ranges overlap: 72 is Up when extended and "H" when plain, so a search by code must compare
// the flag too.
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

// Accepts only a whole text that is a decimal number from 0 to 255. A trailing character, a
// leading space or plus sign, and a number too large for int all give false.
bool number(std::string_view text, int& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0 && value <= 255;
}

Key token_key(std::string_view token) {
  // Names are tried before numbers and must match in case.
  for (const auto& named : named_keys)
    if (named.name == token) return named.extended ? extended(named.code) : plain(named.code);
  int code = 0;
  if (number(token, code)) return plain(code);
  const auto comma = token.find(',');
  int scan = 0;
  // "0,72" gives code 0 and scan 72, hence NUL and "H". In "1,5" the first part is not 0, so it
  // falls through to the error.
  if (comma != std::string_view::npos && number(token.substr(0, comma), code) && code == 0 &&
      number(token.substr(comma + 1), scan))
    return extended(scan);
  throw KeyNotationError("unknown key");
}

}  // namespace

namespace {

// A token shown in a message: a long one is cut, so that a message never
// repeats a whole script.
std::string shown_token(std::string_view token) {
  constexpr std::size_t longest = 20;
  if (token.size() <= longest) return std::string(token);
  return std::string(token.substr(0, longest)) + "...";
}

enum class TokenKind { key, ahead, end_ahead, end };

// One token of the notation from byte `at`, which moves past it.
TokenKind next_token(std::string_view notation, std::size_t& at, Key& key) {
  // The end can be asked for repeatedly without moving `at`. `key` is set only when the result is
  // TokenKind::key.
  if (at >= notation.size()) return TokenKind::end;
  if (notation[at] == '<') {
    const auto close = notation.find('>', at + 1);
    if (close == std::string_view::npos)
      throw KeyNotationError("a \"<\" without its \">\" at character " + std::to_string(at + 1) +
                             " (write <lt> for \"<\")");
    const std::string_view token = notation.substr(at + 1, close - at - 1);
    // Kept for the message because `at` moves on before the token is examined. It counts from 1
    // and points at the "<": in "ab<Nope>" it is 3.
    const std::size_t where = at + 1;
    at = close + 1;
    if (token == "ahead") return TokenKind::ahead;
    if (token == "/ahead") return TokenKind::end_ahead;
    try {
      key = token_key(token);
    } catch (const KeyNotationError&) {
      throw KeyNotationError("unknown key <" + shown_token(token) + "> at character " +
                             std::to_string(where) + " (write <lt> for \"<\")");
    }
    return TokenKind::key;
  }
  // One UTF-8 character.
  std::size_t length = 1;
  // The lead byte alone decides the length. It is made unsigned because plain char may be signed,
  // and then no byte would reach 0xC0. At the end of the text substr returns fewer bytes, so a
  // cut-off character goes to the conversion as it is.
  const auto lead = static_cast<unsigned char>(notation[at]);
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  try {
    key = utf8_to_cp437(notation.substr(at, length));
  } catch (const std::exception& problem) {
    // The two kinds of failure are told apart by the wording of the conversion's message, so a
    // change of that wording changes what is reported here.
    const std::string why = problem.what();
    if (why.find("UTF-8") != std::string::npos)
      throw KeyNotationError("the text is not valid UTF-8 at byte " + std::to_string(at + 1));
    throw KeyNotationError(why + " at byte " + std::to_string(at + 1));
  }
  at += length;
  return TokenKind::key;
}

}  // namespace

KeyFeed next_feed(std::string_view notation, std::size_t& at) {
  KeyFeed group;
  Key key;
  for (;;) {
    const TokenKind kind = next_token(notation, at, key);
    switch (kind) {
      case TokenKind::end:
        return {};
      case TokenKind::key:
        return KeyFeed{std::move(key)};
      case TokenKind::end_ahead:
        throw KeyNotationError("</ahead> without <ahead>");
      case TokenKind::ahead:
        break;
    }
    // An <ahead> group: its keys go in together; an empty one feeds nothing.
    group.clear();
    for (;;) {
      const TokenKind inner = next_token(notation, at, key);
      if (inner == TokenKind::end) throw KeyNotationError("<ahead> without </ahead>");
      if (inner == TokenKind::ahead) throw KeyNotationError("<ahead> inside <ahead>");
      if (inner == TokenKind::end_ahead) break;
      // `key` is left moved-from, which is fine because next_token assigns it again before it is
      // next used.
      group.push_back(std::move(key));
    }
    // An empty group must not be returned, since callers take an empty feed for the end of the
    // notation; the outer loop goes on to the next token instead.
    if (!group.empty()) return group;
  }
}

std::vector<KeyFeed> parse_keys(std::string_view notation) {
  std::vector<KeyFeed> feeds;
  std::size_t at = 0;
  for (;;) {
    KeyFeed feed = next_feed(notation, at);
    if (feed.empty()) return feeds;
    feeds.push_back(std::move(feed));
  }
}

// Follows groups with a flag where next_feed uses a nested loop. The rules and their messages
// stand in both places and must be changed together, so that both report the same problem in the
// same words.
std::string check_keys(std::string_view notation) {
  try {
    std::size_t at = 0;
    bool ahead = false;
    Key key;
    for (;;) {
      switch (next_token(notation, at, key)) {
        case TokenKind::end:
          if (ahead) throw KeyNotationError("<ahead> without </ahead>");
          return {};
        case TokenKind::key:
          break;
        case TokenKind::ahead:
          if (ahead) throw KeyNotationError("<ahead> inside <ahead>");
          ahead = true;
          break;
        case TokenKind::end_ahead:
          if (!ahead) throw KeyNotationError("</ahead> without <ahead>");
          ahead = false;
          break;
      }
    }
  } catch (const KeyNotationError& problem) {
    return problem.what();
  }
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
  // Space is passed over so that it is written as a plain blank, although <Space> can be read.
  for (const auto& named : named_keys)
    if (!named.extended && named.code == code && code != 32 && code != '<')
      return "<" + std::string(named.name) + ">";
  // Control codes without a name are written as numbers, such as <1>, which token_key reads back.
  if (code < 32 || code == 127) return "<" + std::to_string(code) + ">";
  return cp437_to_utf8(key);
}

}  // namespace

std::string format_keys(const std::vector<KeyFeed>& feeds) {
  std::string out;
  for (const auto& feed : feeds) {
    // A group of one key is written without its tags, because as a feed it is the same as a single
    // key.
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
    // A NUL takes the next byte with it as a scan code. A NUL in last place has none and is
    // written as <0>.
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

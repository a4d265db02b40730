/*
 * Turns numbers and bytes into text and back, with no state kept between calls. The parsers take a
 * text whole or not at all, and report bad input as nullopt instead of throwing. The JSON form of
 * a fraction goes through the text form and back through the number parser, so a change to either
 * also changes the JSON.
 */
#include "tools/values.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tools {

namespace {

// The bound lies just under 2^53, so the cast to long long in the callers is in range and exact.
// NaN and the infinities fail the test.
bool whole(double value) {
  return std::trunc(value) == value && std::fabs(value) < 9.0e15;
}

}  // namespace

std::string format_number(double value) {
  if (value == 0.0) return "0";  // -0 too
  if (whole(value)) return std::to_string(static_cast<long long>(value));
  std::array<char, 64> buffer{};
  const auto single = static_cast<float>(value);
  // A value that survives the round trip through float is printed as a float: 0.1f widened to
  // double gives "0.1", not "0.10000000149011612".
  const auto result = static_cast<double>(single) == value
                          ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), single)
                          : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

nlohmann::ordered_json json_number(double value) {
  if (value == 0.0) return 0;
  if (whole(value)) return static_cast<long long>(value);
  // The double nearest to the shortest decimal, so that the JSON text shows it.
  return *parse_number(format_number(value));
}

std::optional<double> parse_number(std::string_view text) {
  // from_chars takes no leading "+", so it is dropped here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Digits, sign, point and exponent only: no "inf", "nan" or hex forms.
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
      return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so "1.5.2" is caught by the end
  // check; "1e999" fails as out of range.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<std::size_t> parse_count(std::string_view text, bool allow_hex) {
  int base = 10;
  if (allow_hex && (text.starts_with("0x") || text.starts_with("0X"))) {
    text.remove_prefix(2);
    base = 16;
  }
  // Also catches a bare "0x", whose prefix is already gone.
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> from_hex(std::string_view text) {
  // Empty text passes and gives an empty vector, not nullopt.
  if (text.size() % 2 != 0) return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

}  // namespace tools

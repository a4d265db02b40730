// The text forms of values on the command line: numbers, hex bytes, and the
// small number arguments of names and flags.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The shortest decimal that reads back as the same single-precision value
// (number cells hold singles): "-1", "0", "2.5", "0.1".
std::string format_number(double value);
// The same value as a JSON number: an integer when it is whole.
nlohmann::ordered_json json_number(double value);

// A finite decimal number: an optional sign, digits with an optional point,
// an optional exponent. Nothing else, blanks included.
std::optional<double> parse_number(std::string_view text);
// A whole number >= 0, decimal or (with allow_hex) 0x hex.
std::optional<std::size_t> parse_count(std::string_view text, bool allow_hex = false);

std::string to_hex(std::span<const std::uint8_t> bytes);
// Pairs of hex digits, either case; nullopt for an odd length or another character.
std::optional<std::vector<std::uint8_t>> from_hex(std::string_view text);

}  // namespace tools

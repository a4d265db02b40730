/*
 * Converts between numbers and text, and cuts and searches strings by positions that count from 1.
 * val reads the number at the start of a text, str_of writes one in single precision, and
 * variant_number passes the result of val on to the integer rounding. Odd positions and lengths
 * are clamped or give an empty result, while a number too large for round_int or val raises a
 * fault. No state is kept between calls.
 */
#include "frame/basic.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "frame/fault.h"

namespace frame {

int round_int(double value) {
  const double rounded = std::nearbyint(value);
  // The range test is negated so that NaN, which fails both comparisons, faults as well instead of
  // reaching the cast. The test is on the rounded value: 32767.4 passes, 32767.5 goes to the even
  // 32768 and faults.
  if (!(rounded >= -32768.0 && rounded <= 32767.0))
    fault("Overflow: " + str_of(value) + " does not fit an integer");
  return static_cast<int>(rounded);
}

int round_int_or(double value, int otherwise) {
  const double rounded = std::nearbyint(value);
  return rounded >= -32768.0 && rounded <= 32767.0 ? static_cast<int>(rounded) : otherwise;
}

int variant_number(std::string_view text) {
  return round_int_or(val(text), 0);
}

std::string str_of(double value) {
  const float single = static_cast<float>(value);
  std::string digits;
  // Whole numbers below ten million print as plain digits; 10000000 itself takes the other branch
  // and becomes " 1E+07".
  if (single == std::nearbyint(single) && std::fabs(single) < 1e7f) {
    digits = std::to_string(static_cast<long>(std::fabs(single)));
  } else {
    char buffer[40] = {};
    std::snprintf(buffer, sizeof buffer, "%.7G", std::fabs(static_cast<double>(single)));
    digits = buffer;
    const auto e = digits.find('E');
    std::string mantissa = digits.substr(0, e);
    std::string exponent = e == std::string::npos ? "" : digits.substr(e);
    if (mantissa.find('.') != std::string::npos) {
      while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
      if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
    }
    // 0.5 arrives here as "0.5" and leaves as ".5"; the sign or blank is put in front only at the
    // end, so the zero is still the first character.
    if (mantissa.size() > 1 && mantissa[0] == '0' && mantissa[1] == '.') mantissa.erase(0, 1);
    digits = mantissa + exponent;
  }
  return (single < 0 ? "-" : " ") + digits;
}

double val(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool any_digit = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') number += text[i++], any_digit = true;
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      number += text[i++], any_digit = true;
  }
  if (!any_digit) return 0.0;
  // D marks an exponent as E does, but strtod needs an e: "1D3" is rebuilt as "1e3". A marker
  // without digits after it is ignored, so "12E" gives 12.
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::string exponent = "e";
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    bool exponent_digit = false;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9')
      exponent += text[j++], exponent_digit = true;
    if (exponent_digit) number += exponent;
  }
  const double value = std::strtod(number.c_str(), nullptr);
  // The largest single the number cells hold.
  if (!std::isfinite(value) || std::fabs(value) > 1.7014117e38)
    fault("Overflow: \"" + std::string(text) + "\" is too large a number");
  return value;
}

int instr(int start, std::string_view hay, std::string_view needle) {
  if (start < 1) start = 1;
  // Tested before the length check, so an empty needle is found at start even when start lies past
  // the end of hay.
  if (needle.empty()) return start;
  if (static_cast<std::size_t>(start) > hay.size()) return 0;
  // The search index counts from 0 and the result from 1: "an" in "banana" from start 3 is
  // searched from index 2, found at index 3 and returned as 4.
  const auto found = hay.find(needle, static_cast<std::size_t>(start - 1));
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

std::string mid(std::string_view text, int from, int length) {
  if (from < 1) from = 1;
  if (static_cast<std::size_t>(from) > text.size() || length == 0) return {};
  // A negative length, the default, takes everything to the end.
  const std::size_t count = length < 0 ? std::string_view::npos : static_cast<std::size_t>(length);
  return std::string(text.substr(static_cast<std::size_t>(from - 1), count));
}

std::string left(std::string_view text, int length) {
  if (length <= 0) return {};
  return std::string(text.substr(0, static_cast<std::size_t>(length)));
}

std::string right(std::string_view text, int length) {
  if (length <= 0) return {};
  // Limiting n to the text size keeps the subtraction below from wrapping round.
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(length));
  return std::string(text.substr(text.size() - n));
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

}  // namespace frame

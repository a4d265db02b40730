/*
 * Converts between double and the four-byte number cells. Encoding splits the value into fraction
 * and exponent, rounds the fraction to 24 bits and packs the bytes; decoding reverses the packing.
 */
#include "frame/mbf.h"

#include <cmath>
#include <string>

#include "frame/fault.h"

namespace frame {

MbfBytes mbf_encode(double value) {
  MbfBytes out{0, 0, 0, 0};
  if (value == 0.0 || std::isnan(value)) return out;
  if (std::isinf(value)) fault("Overflow: the number is too large for a number cell");
  const bool negative = value < 0;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
  // 24 significant bits, the top one hidden; round to nearest, ties to even.
  double scaled = std::nearbyint(std::ldexp(fraction, 24));
  // Rounding up can reach 2^24, which needs 25 bits. Halving it and raising the exponent keeps the
  // value, and this must come before the range tests because it can push the exponent over the
  // limit.
  if (scaled >= 16777216.0) {
    scaled = 8388608.0;
    ++exponent;
  }
  // For example, 10 is 0.625 * 2^4, so the exponent byte is 132, or 0x84.
  const int biased = exponent + 128;
  if (biased <= 0) return out;  // underflow: the format's smallest values become 0
  if (biased > 255) fault("Overflow: " + std::to_string(value) + " is too large for a number cell");
  const auto mantissa = static_cast<std::uint32_t>(scaled) & 0x7FFFFFu;
  out[0] = static_cast<std::uint8_t>(mantissa & 0xFFu);
  out[1] = static_cast<std::uint8_t>((mantissa >> 8) & 0xFFu);
  out[2] = static_cast<std::uint8_t>(((mantissa >> 16) & 0x7Fu) | (negative ? 0x80u : 0u));
  out[3] = static_cast<std::uint8_t>(biased);
  return out;
}

double mbf_decode(const MbfBytes& bytes) {
  if (bytes[3] == 0) return 0.0;
  const std::uint32_t mantissa = 0x800000u | (static_cast<std::uint32_t>(bytes[2] & 0x7Fu) << 16) |
                                 (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[0];
  // The mantissa is read as a whole number, hence the further 24 taken from the exponent: for 1.0
  // it is 2^23 with exponent byte 129, and 2^23 * 2^(129 - 152) is 1.
  const double magnitude = std::ldexp(static_cast<double>(mantissa), bytes[3] - 128 - 24);
  return (bytes[2] & 0x80u) ? -magnitude : magnitude;
}

}  // namespace frame

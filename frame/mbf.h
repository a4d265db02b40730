// Number cells of the course state block hold single-precision reals in the
// Microsoft Binary Format: three mantissa bytes (low byte first, the top bit of
// the third is the sign, a hidden leading 1 stands for 0.5) and an exponent byte
// with bias 128; exponent 0 is the value 0.
#pragma once

#include <array>
#include <cstdint>

namespace frame {

using MbfBytes = std::array<std::uint8_t, 4>;

// Encodes a value, rounded to the nearest single (ties to even). Values too small
// for the format become 0; values too large are a fault ("Overflow").
MbfBytes mbf_encode(double value);

// Decodes four bytes; every bit pattern is a valid number.
double mbf_decode(const MbfBytes& bytes);

}  // namespace frame

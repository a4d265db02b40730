// The numbers-and-text helpers the lesson programs rely on.
#pragma once

#include <string>
#include <string_view>

namespace frame {

// Nearest integer, ties to even; outside -32768..32767 is a fault ("Overflow").
int round_int(double value);

// The same, but `otherwise` where round_int would fault.
int round_int_or(double value, int otherwise);

// The variant a text picks: the nearest whole number of its value, 0 (no
// variant) for a number outside the integer range, however large.
int variant_number(std::string_view text);

// The text form of a number: a leading blank when it is not negative, at most
// seven significant digits, no leading zero before the point (" 3", "-1.5", " .5").
std::string str_of(double value);

// The numeric value of a text: leading blanks skipped, then an optional sign,
// digits, a point and an exponent; 0 when the text does not start with a number.
double val(std::string_view text);

// Position (from 1) of needle in hay at or after start, 0 when there is none;
// an empty needle is found at start.
int instr(int start, std::string_view hay, std::string_view needle);

// Characters from position `from` (1-based) on, at most `length` of them; the
// forgiving substring of the lesson programs: positions past the end give "".
std::string mid(std::string_view text, int from, int length = -1);
std::string left(std::string_view text, int length);
std::string right(std::string_view text, int length);

// Letters a-z folded to A-Z, every other code kept.
std::string upper(std::string_view text);

}  // namespace frame

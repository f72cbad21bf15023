// Reading text as a number, and the message number of a file's base name:
// ReadNumber reads a decimal or radix-form number into a double, and
// RoundToInteger rounds it, ties to even, into 16 bits.
#ifndef NAMEMEND_MESSAGES_MESSAGE_NUMBER_H_
#define NAMEMEND_MESSAGES_MESSAGE_NUMBER_H_

#include <cstdint>
#include <string_view>

namespace namemend {

enum class NumberFailure {
  None,
  Overflow,  // beyond double precision, or beyond 16 bits when rounded
  Type,      // a "%" or "&" suffix that the number does not satisfy
};

struct NumberReading {
  double value = 0.0;
  NumberFailure failure = NumberFailure::None;
};

struct IntegerRounding {
  std::int16_t value = 0;
  NumberFailure failure = NumberFailure::None;
};

// Reads the number at the start of text, looking at no more than 255
// characters after the leading blanks: a decimal number (blanks inside it
// ignored, 18 significant digits, an E or D exponent) correctly rounded to
// double, or a radix number ("&H", "&O" or "&"), whose digits past 32 bits
// wrap modulo 2^32. Gives 0 when text holds no number, Overflow at or above
// the largest finite double, Type for a "%" or "&" suffix the number does
// not satisfy (looked at before Overflow). A failure's value is 0.
NumberReading ReadNumber(std::string_view text);

// The nearest integer, ties to even; Overflow outside -32768 to 32767.
IntegerRounding RoundToInteger(double value);

// RoundToInteger of ReadNumber of the base name. Raises RunFailure when
// either fails.
std::int16_t ReadMessageNumber(std::string_view baseName);

}  // namespace namemend

#endif  // NAMEMEND_MESSAGES_MESSAGE_NUMBER_H_

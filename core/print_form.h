// The print form of the one number the program prints, the tally: a
// single-precision number in at most 7 significant digits.
#ifndef NAMEMEND_CORE_PRINT_FORM_H_
#define NAMEMEND_CORE_PRINT_FORM_H_

#include <string>

namespace namemend {

// The print form of a single-precision number: the sign place (a blank, or
// "-" for a negative value), then the exact value rounded to 7 significant
// digits (the 8th digit, 5 or more, rounds up), trailing zeros dropped.
// Rounded magnitudes below 10,000,000 and from 0.01 on are in fixed form: a
// whole number as its digits ("0", "1234567"), otherwise the whole part (0
// when there is none), a point and the fraction ("0.5", "123.456").
// Everything else is in exponent form: one digit, a point and up to 6 more
// when there are any, "E", the sign of the exponent and at least two
// exponent digits ("1E+07", "1.234568E+07", "2.5E-03"). An infinite value
// gives "INF" and a value that is not a number "NAN" after the sign place.
// No trailing blank; the locale plays no part.
std::string SinglePrintForm(float value);

}  // namespace namemend

#endif  // NAMEMEND_CORE_PRINT_FORM_H_

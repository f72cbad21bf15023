#include "messages/message_number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

#include "core/run_failure.h"

namespace namemend {

// GoogleTest finds this overload through the namespace of NumberFailure, so it must stay outside
// the unnamed namespace's helpers and beside the enum's own namespace. A failed EXPECT_EQ then
// shows a word instead of raw bytes.
void PrintTo(NumberFailure failure, std::ostream* out) {
  switch (failure) {
    case NumberFailure::None:
      *out << "None";
      return;
    case NumberFailure::Overflow:
      *out << "Overflow";
      return;
    case NumberFailure::Type:
      *out << "Type";
      return;
  }
}

namespace {

using enum NumberFailure;

// What ReadNumber gives for a text: a value, or a failure.
struct ReadCase {
  // A view, not a copy: rows built from std::string locals need those strings to outlive the
  // table.
  std::string_view text;
  NumberFailure failure;
  double value;  // when failure is None
};

// Keeps going after a mismatch, because EXPECT_EQ does not stop the test; the trace names the row
// that failed.
void ExpectReadings(const ReadCase* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const ReadCase& c = cases[i];
    // The length is shown as well, since blanks, control characters and an embedded NUL are hard
    // to tell apart in the quoted text.
    SCOPED_TRACE(testing::Message() << "text \"" << std::string(c.text)
                                    << "\" (length " << c.text.size() << ")");
    const NumberReading reading = ReadNumber(c.text);
    EXPECT_EQ(reading.failure, c.failure);
    if (c.failure == None) {
      // Exact: the reading is the one correctly rounded double.
      EXPECT_EQ(reading.value, c.value)
          << std::hexfloat << reading.value << " != " << c.value;
    }
  }
}

// Takes the row count from the array's type, so a row can be added to a table without keeping a
// number in step.
template <std::size_t N>
void ExpectReadings(const ReadCase (&cases)[N]) {
  ExpectReadings(cases, N);
}

// One base name: its read value (or the reading's failure) and its message
// number (or the failure that ends the run).
struct BaseNameCase {
  // The two failures are separate because a text can read well and still be no message number:
  // "32768" reads as 32768 but does not fit in 16 bits.
  std::string_view baseName;
  NumberFailure readFailure;
  double readValue;  // when readFailure is None
  NumberFailure numberFailure;
  std::int16_t messageNumber;  // when numberFailure is None
};

// Rounding to the message number sends ties to the even neighbour: "15E-1" reads as 1.5 and gives
// 2, "25E-1" reads as 2.5 and also gives 2. A text with no digits at its start, such as "README",
// is the number 0 and no failure. Without a type suffix, four hex digits with the top bit set are
// negative, so "&H8000" is -32768, while "&H10000" is 65536 and ends the run.
TEST(ReadMessageNumberTest, BaseNamesGiveTheirMessageNumbersOrEndTheRun) {
  const BaseNameCase kCases[] = {
      {"12", None, 12, None, 12},
      {"00012", None, 12, None, 12},
      {"0", None, 0, None, 0},
      {"12AB", None, 12, None, 12},
      {"ABC", None, 0, None, 0},
      {"README", None, 0, None, 0},
      {"-5", None, -5, None, -5},
      {"--5", None, 0, None, 0},
      {"12-3", None, 12, None, 12},
      {"1E3", None, 1000, None, 1000},
      {"2D4", None, 20000, None, 20000},
      {"12E", None, 12, None, 12},
      {"1DEC", None, 1, None, 1},
      {"12E-1", None, 1.2, None, 1},
      {"15E-1", None, 1.5, None, 2},
      {"25E-1", None, 2.5, None, 2},
      {"35E-1", None, 3.5, None, 4},
      {"5E-1", None, 0.5, None, 0},
      {"-5E-1", None, -0.5, None, 0},
      {"1E-999", None, 0, None, 0},
      {"E5", None, 0, None, 0},
      {"32767", None, 32767, None, 32767},
      {"32768", None, 32768, Overflow, 0},
      {"40000", None, 40000, Overflow, 0},
      {"1E5", None, 100000, Overflow, 0},
      {"-32768", None, -32768, None, -32768},
      {"-32769", None, -32769, Overflow, 0},
      {"1E999", Overflow, 0, Overflow, 0},
      {"&H1F", None, 31, None, 31},
      {"&O17", None, 15, None, 15},
      {"&17", None, 15, None, 15},
      {"&18", None, 1, None, 1},
      {"&H7FFF", None, 32767, None, 32767},
      {"&H8000", None, -32768, None, -32768},
      {"&HFFFF", None, -1, None, -1},
      {"&O177777", None, -1, None, -1},
      {"&H-1F", None, -31, None, -31},
      {"&H10000", None, 65536, Overflow, 0},
      {"&", None, 0, None, 0},
      {"&H", None, 0, None, 0},
      {"&HG1", None, 0, None, 0},
      {"&8", None, 0, None, 0},
      {"12%", None, 12, None, 12},
      {"12&", None, 12, None, 12},
      {"12#", None, 12, None, 12},
      {"12!", None, 12, None, 12},
      {"40000%", Type, 0, Type, 0},
      {"1E2%", Type, 0, Type, 0},
      {"%1", Type, 0, Type, 0},
      {"-&", Type, 0, Type, 0},
      {"", None, 0, None, 0},
      {"   ", None, 0, None, 0},
  };
  for (const BaseNameCase& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "base name \"" << std::string(c.baseName) << "\"");
    const NumberReading reading = ReadNumber(c.baseName);
    EXPECT_EQ(reading.failure, c.readFailure);
    // On a failure only the kind is compared, so a row says nothing of the value left in the
    // reading.
    if (c.readFailure == None) {
      EXPECT_EQ(reading.value, c.readValue);
    }
    if (c.numberFailure == None) {
      EXPECT_EQ(ReadMessageNumber(c.baseName), c.messageNumber);
    } else {
      // Overflow and Type both surface as the same RunFailure here, whether the reading failed or
      // only the step to 16 bits.
      EXPECT_THROW(ReadMessageNumber(c.baseName), RunFailure);
    }
  }
}

// Blanks are dropped between digits, around the point and within the exponent, so "1E 1 2" is
// 1E12. They do not let a second number join the first: in "12 -3" the sign ends the reading at
// 12. "40000 %" fails because the suffix is still found behind the blank and 40000 is too large
// for it.
TEST(ReadNumberTest, BlanksAnywhereInsideADecimalNumberAreIgnored) {
  const ReadCase kCases[] = {
      {"1 2", None, 12},       {" \t\n12", None, 12},
      {"\r12", None, 12},  // CR is not skipped first, but ignored inside
      {"1\r\n2", None, 12},    {"- 1 2", None, -12},
      {"1 . 5", None, 1.5},    {"1 E 3", None, 1000},
      {"1E - 3", None, 0.001},  // the sign still follows the letter
      {"1E 1 2", None, 1e12},  {"12 -3", None, 12},
      {"40000 %", Type, 0},  // blanks passed over before the suffix
      {"1 2 &", None, 12},
  };
  ExpectReadings(kCases);
}

// The "H" must directly follow the "&", and the digits must directly follow the "H". In "& H1F"
// and "&H 1F" no digit is reached, which gives 0 without a failure. With a CR in front the text is
// taken as a decimal without digits, and its "&" then counts as a suffix, hence Type.
TEST(ReadNumberTest, ABlankEndsARadixNumber) {
  const ReadCase kCases[] = {
      {"&H1 F", None, 1},
      {"  &H1F", None, 31},  // leading blanks are skipped
      {"& H1F", None, 0},
      {"&H 1F", None, 0},
      {"&H1F %", None, 31},  // the suffix is the very next character
      {"&H10000 &", None, 65536},
      {"\r&H1F", Type, 0},  // CR is no leading blank: decimal form, "&"
  };
  ExpectReadings(kCases);
}

// Covers the exponent letters E and D, the radix letters H and O, and the hex digits themselves.
// "&hffff&" also shows the "&" suffix keeping 65535 positive.
TEST(ReadNumberTest, LettersReadTheSameInEitherCase) {
  const ReadCase kCases[] = {
      {"1e3", None, 1000}, {"2d4", None, 20000},     {"1E-1", None, 0.1},
      {"1e-1", None, 0.1}, {"&h1f", None, 31},       {"&H1f", None, 31},
      {"&o17", None, 15},  {"&hffff&", None, 65535},
  };
  ExpectReadings(kCases);
}

// An unexpected character is no failure; what was read before it stands. "1.2.3" therefore gives
// 1.2, and a text that starts with such a character gives 0. For "-0" the comparison cannot tell
// negative zero from zero, since the two compare equal.
TEST(ReadNumberTest, CharactersThatContinueNoNumberEndIt) {
  using std::string_view_literals::operator""sv;
  // The first row needs the sv suffix: a view made from a plain literal would stop at the NUL and
  // never contain the "2". The literal with \xFF is split in two because a hex escape would
  // otherwise take the digits after it as its own.
  const ReadCase kCases[] = {
      {"1\0002"sv, None, 1},
      {"12\xE9", None, 12},
      {"\xFF"
       "12",
       None, 0},
      {"1.2.3", None, 1.2},  // a second point ends the mantissa
      {".5", None, 0.5},
      {"5.", None, 5},
      {".", None, 0},
      {"+7", None, 7},
      {"-", None, 0},
      {"-0", None, 0},
      {"1E--3", None, 1},  // no exponent digits: exponent 0
      {"1E+", None, 1},
      {"0000000000000000000000000000000000000000001", None, 1},
  };
  ExpectReadings(kCases);
}

// Each pair puts the deciding character just inside or just outside the limit. Leading blanks are
// not counted, and in a radix number the count starts after the "&" or "&H", with a sign included.
// The strings are named locals because the rows only hold views of them.
TEST(ReadNumberTest, OnlyTheFirst255CharactersAreLookedAt) {
  const std::string blanks253(253, ' ');
  const std::string zeros250(250, '0');
  const std::string zeros253(253, '0');
  const std::string zeros254(254, '0');
  // 1 + 253 + 1 characters, so the "5" is the 255th and still counts: 15. One more blank, as in
  // the next string, pushes it out and leaves 1.
  const std::string decimalAt255 = "1" + blanks253 + "5";
  const std::string decimalAt256 = "1" + blanks253 + " 5";
  const std::string leadingBlanksUncounted = "\t\n " + decimalAt255;
  const std::string exponentAt256 = "1" + blanks253 + " E2";
  // 5 digits and 250 blanks fill the 255 characters, so the "%" is not seen and 40000 stands. With
  // 249 blanks it is the 255th, and 40000 fails as Type.
  const std::string suffixAt256 = "40000" + std::string(250, ' ') + "%";
  const std::string suffixAt255 = "40000" + std::string(249, ' ') + "%";
  const std::string hexAt255 = "&H" + zeros254 + "1";
  const std::string hexAt256 = "&H" + zeros254 + "12";
  const std::string octalAt256 = "&" + zeros254 + "77";
  // The sign, 253 zeros and the "1" make 255 characters; the "2" is cut off and the result is -1,
  // not -12.
  const std::string signCounts = "&H-" + zeros253 + "12";
  const std::string radixSuffixAt256 = "&H" + zeros250 + "10000%";
  const ReadCase kCases[] = {
      {decimalAt255, None, 15},
      {decimalAt256, None, 1},
      {leadingBlanksUncounted, None, 15},
      {exponentAt256, None, 1},
      {suffixAt256, None, 40000},
      {suffixAt255, Type, 0},
      {hexAt255, None, 1},
      {hexAt256, None, 1},
      {octalAt256, None, 7},
      {signCounts, None, -1},
      {radixSuffixAt256, None, 65536},
  };
  ExpectReadings(kCases);
}

// Digits after the 18th are cut, not rounded, but their places before the point still scale the
// result: of 22 digits the first 18 are kept and multiplied by 10^4.
TEST(ReadNumberTest, OnlyEighteenSignificantDigitsEnterTheValue) {
  const ReadCase kCases[] = {
      // 2^53 + 1 is halfway between two doubles: the 19th digit would
      // break the tie upwards, but it is dropped, so the tie goes to even.
      {"9007199254740993.001", None, 9007199254740992.0},
      {"9007199254740993.01", None, 9007199254740994.0},
      // Dropped digits before the point still count for the magnitude.
      {"1234567890123456789012", None, 123456789012345678e4},
      {"1234567890123456789999.999", None, 123456789012345678e4},
      // Leading zeros are not significant, before the point or after it.
      {"00000000000000000000123456789012345678999", None, 123456789012345678e3},
      {"0.00000000000000000000001234567890123456789", None,
       123456789012345678e-40},
      {"000000000000000000001.5", None, 1.5},
  };
  ExpectReadings(kCases);
}

// The two ties go in opposite directions. 2^53 + 1 falls to 2^53, while 2^53 + 3 rises to 2^53 +
// 4, because each time the neighbour with the even last bit wins.
TEST(ReadNumberTest, ValuesAreCorrectlyRoundedFromTheDecimalText) {
  const ReadCase kCases[] = {
      {"9007199254740993", None, 0x1p+53},  // exact tie: to even
      {"9007199254740995", None, 0x1.0000000000002p+53},
      // Rounded first to 64 bits and then to 53 these come out one unit
      // off in the last place.
      {"1.20524704828725715", None, 0x1.348b120ffe8a9p+0},
      {"245346314776326202E-17", None, 2.45346314776326202},
      {"0.1", None, 0.1},
      {"1E23", None, 1e23},
      {"8.589973E9", None, 0x1.00004b04p+33},
  };
  ExpectReadings(kCases);
}

// Integers read as their exact double while they stay below 2^53, by
// however many digits, points and exponents they are written; from there on
// they are rounded like every other value.
TEST(ReadNumberTest, IntegersReadExactlyUpToTheLastExactDouble) {
  const ReadCase kCases[] = {
      {"999999999999999", None, 999999999999999.0},
      {"000000000000012", None, 12},
      {"0000000000000012", None, 12},
      {" 12", None, 12},
      {"12 ", None, 12},
      {"12.000", None, 12},
      {"1.5E1", None, 15},
      {"123E2", None, 12300},
      {"9007199254740991", None, 9007199254740991.0},
      {"900719925474099E1", None, 9007199254740990.0},
      {"9007199254740992", None, 9007199254740992.0},
      {"9999999999999999", None, 9999999999999999.0},
      {"90071992547409930E-1", None, 9007199254740992.0},
      {"900719925474100E1", None, 9007199254741000.0},
      {"12.5", None, 12.5},
  };
  ExpectReadings(kCases);
  EXPECT_EQ(ReadMessageNumber("000000000032767"), 32767);
  EXPECT_EQ(ReadMessageNumber("0000000000000032767"), 32767);
  EXPECT_THROW(ReadMessageNumber("000000000032768"), RunFailure);
  EXPECT_THROW(ReadMessageNumber("999999999999999"), RunFailure);
}

// The smallest positive double is about 4.94E-324, so half of it is about 2.47E-324: "2.5E-324"
// rounds up to it and "2E-324" falls to 0. Neither counts as Overflow.
TEST(ReadNumberTest, TinyValuesBecomeSubnormalOrZeroWithoutFailure) {
  // The value is 1E-201 times 1E400, or 1E199. The exponent alone is out of a double's range, so
  // it must be combined with the decimal places before any range check. The next string does the
  // same downwards: 1E200 times 1E-400 is 1E-200.
  const std::string manyPlacesUp = "." + std::string(200, '0') + "1E400";
  const std::string manyPlacesDown = "1" + std::string(200, '0') + "E-400";
  const ReadCase kCases[] = {
      {"1E-999", None, 0},
      {"-1E-999", None, 0},
      {"1E-99999", None, 0},  // exponent held at 32767
      {"1E-310", None, 1e-310},
      {"-1E-320", None, -1e-320},
      {"4.9406564584124654E-324", None,
       std::numeric_limits<double>::denorm_min()},
      {"2.5E-324", None, std::numeric_limits<double>::denorm_min()},
      {"2E-324", None, 0},
      {"2.2250738585072014E-308", None, DBL_MIN},
      // Zero mantissas and huge exponents; mantissa and exponent that
      // cancel out.
      {"0E99999", None, 0},
      {"0.000E400", None, 0},
      {manyPlacesUp, None, 1e199},
      {manyPlacesDown, None, 1e-200},
  };
  ExpectReadings(kCases);
}

// The limit includes the largest finite double itself, so the greatest magnitude that still reads
// is the double just below it, 0x1.ffffffffffffep+1023. The sign makes no difference.
TEST(ReadNumberTest, MagnitudesFromTheLargestFiniteDoubleOnOverflow) {
  // A long text is no overflow by itself: the first 18 nines are kept and scaled by 10^237, and
  // the nearest double to that is the one for 1E255.
  const std::string nines255(255, '9');
  const ReadCase kCases[] = {
      {"1.7976931348623157E308", Overflow, 0},  // the largest double itself
      {"1.7976931348623158E308", Overflow, 0},  // rounds to it
      {"-1.7976931348623157E308", Overflow, 0},
      {"1.7976931348623155E308", None, 0x1.ffffffffffffep+1023},
      {"-1.7976931348623155E308", None, -0x1.ffffffffffffep+1023},
      {"1E309", Overflow, 0},
      {"-1E999", Overflow, 0},
      {"1E99999", Overflow, 0},
      {"1D400", Overflow, 0},
      {nines255, None, 1e255},
  };
  ExpectReadings(kCases);
}

// "%" demands a 16-bit and "&" a 32-bit integer, while "#" and "!" accept the value as it is. A
// point or an exponent letter rules out both integer suffixes even when the value is whole, as in
// "12.%" and "1E2%". A lone "&" is a radix number without digits and gives 0, but "&&" has a
// suffix with no digits before it and fails.
TEST(ReadNumberTest, TypeSuffixesDemandIntegersOfTheirWidth) {
  const ReadCase kCases[] = {
      {"12%", None, 12},
      {"12&", None, 12},
      {"0%", None, 0},
      {"32767%", None, 32767},
      {"-32768%", None, -32768},
      {"32768%", Type, 0},
      {"-32769%", Type, 0},
      {"40000%", Type, 0},
      {"2147483647&", None, 2147483647},
      {"-2147483648&", None, -2147483648.0},
      {"2147483648&", Type, 0},
      {"-2147483649&", Type, 0},
      {"99999999999999999999%", Type, 0},
      {"1.5%", Type, 0},
      {"12.%", Type, 0},
      {"1E2%", Type, 0},
      {"12E%", Type, 0},
      {"1E2&", Type, 0},
      {"%", Type, 0},
      {"%1", Type, 0},
      {"-%", Type, 0},
      {"&", None, 0},
      {"-&", Type, 0},
      {"1E999%", Type, 0},  // the suffix is looked at before the overflow
      {"1E999&", Type, 0},
      {"12#", None, 12},
      {"12!", None, 12},
      {"&HFFFF&", None, 65535},
      {"&HFFFF%", None, -1},
      {"&H8000%", None, -32768},
      {"&H10000%", Type, 0},
      {"&H7FFFFFFF&", None, 2147483647},
      {"&HFFFFFFFF%", None, -1},
      {"&H%", Type, 0},
      {"&H&", Type, 0},
      {"&&", Type, 0},
      {"&H-%", Type, 0},
  };
  ExpectReadings(kCases);
}

// A 32-bit pattern whose upper half is zero is read as 16 bits with a sign when no "&" suffix
// follows. "&H-FFFF" escapes that: negating FFFF gives FFFF0001, whose upper half is not zero, so
// it stays -65535. Eleven octal digits can exceed 32 bits: "&O40000000001" is 2^32 + 1 and wraps
// to 1.
TEST(ReadNumberTest, RadixDigitsFormSignedThirtyTwoBitValues) {
  const ReadCase kCases[] = {
      {"&HFFFFFFFF", None, -1},
      {"&H80000000", None, -2147483648.0},
      {"&H7FFFFFFF", None, 2147483647},
      {"&HFFFF0000", None, -65536},
      {"&H-8000", None, -32768},
      {"&H-FFFF", None, -65535},
      {"&H-0", None, 0},
      {"&H+1F", None, 31},
      {"&O-17", None, -15},
      {"&O8", None, 0},
      {"&O37777777777", None, -1},
      // Digits past 32 bits wrap modulo 2^32.
      {"&H100000001", None, 1},
      {"&H123456789", None, 0x23456789},
      {"&O40000000001", None, 1},
      // With no letter, the character after the "&" is already the first
      // possible digit: a sign there ends the number.
      {"&-1", None, 0},
      {"&+1", None, 0},
  };
  ExpectReadings(kCases);
}

// The input is a double, so the table can hold values no short text would show plainly, such as
// infinities and NaN.
struct RoundingCase {
  double value;
  NumberFailure failure;
  std::int16_t integer;  // when failure is None
};

// The range is checked on the rounded result, which makes the limits uneven. 32767.5 ties to the
// even 32768 and overflows, but -32768.5 ties to the even -32768 and fits. 0.49999999999999994
// must give 0, where adding 0.5 and cutting would give 1. NaN is reported as Overflow too.
TEST(RoundToIntegerTest, TiesGoToEvenAndResultsMustFitSixteenBits) {
  const double kInfinity = std::numeric_limits<double>::infinity();
  const RoundingCase kCases[] = {
      {0.0, None, 0},
      {0.5, None, 0},
      {1.5, None, 2},
      {2.5, None, 2},
      {3.5, None, 4},
      {-0.5, None, 0},
      {-1.5, None, -2},
      {-2.5, None, -2},
      {0.49999999999999994, None, 0},
      {2.5000000000000004, None, 3},
      {-2.5000000000000004, None, -3},
      {1.2, None, 1},
      {-1.7, None, -2},
      {32767.0, None, 32767},
      {32767.499999999996, None, 32767},
      {32767.5, Overflow, 0},
      {32768.0, Overflow, 0},
      {-32768.0, None, -32768},
      {-32768.5, None, -32768},
      {std::nextafter(-32768.5, -kInfinity), Overflow, 0},
      {-32769.0, Overflow, 0},
      {1e300, Overflow, 0},
      {-1e300, Overflow, 0},
      {kInfinity, Overflow, 0},
      {-kInfinity, Overflow, 0},
      {std::numeric_limits<double>::quiet_NaN(), Overflow, 0},
  };
  for (const RoundingCase& c : kCases) {
    // Hex floats show every bit, so neighbours such as 2.5 and 2.5000000000000004 stay distinct in
    // a failure message.
    SCOPED_TRACE(testing::Message() << "value " << std::hexfloat << c.value);
    const IntegerRounding rounding = RoundToInteger(c.value);
    EXPECT_EQ(rounding.failure, c.failure);
    if (c.failure == None) {
      EXPECT_EQ(rounding.value, c.integer);
    }
  }
}

}  // namespace
}  // namespace namemend

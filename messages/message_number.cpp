#include "messages/message_number.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <system_error>

#include "core/run_failure.h"
#include "doslayer/dos_names.h"

namespace namemend {
namespace {

// The reading never looks further than this many characters.
constexpr std::size_t kReadLimit = 255;
// Mantissa digits past this many significant ones do not enter the value.
constexpr int kSignificantDigits = 18;
// An exponent's magnitude is held here.
constexpr int kExponentCap = 32767;

constexpr std::int64_t kInt16Min = -32768;
constexpr std::int64_t kInt16Max = 32767;
constexpr std::uint64_t kInt32Max = 2147483647;

// A value from 10^kDecimalPlacesAbove on is beyond every double; one below
// 10^-kDecimalPlacesBelow rounds to 0. Both bounds keep a margin.
constexpr int kDecimalPlacesAbove = DBL_MAX_10_EXP + 2;
constexpr int kDecimalPlacesBelow = 330;

// Skipped before the number: space, tab and line feed.
bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Ignored anywhere inside a decimal number: space, tab, LF and CR.
bool IsDecimalBlank(char c) { return IsLeadingBlank(c) || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of c as a digit of base 8 or 16; -1 when it is none.
int RadixDigit(char c, int base) {
  if (c >= '0' && c <= '7') return c - '0';
  if (base == 8) return -1;
  if (IsDigit(c)) return c - '0';
  const char upper = AsciiUpper(c);
  if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
  return -1;
}

// A character-by-character view of the looked-at text; past its end it
// gives NUL, which continues no number and is no suffix.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void Advance() { ++at_; }
  void SkipDecimalBlanks() {
    while (at_ < text_.size() && IsDecimalBlank(text_[at_])) ++at_;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

NumberReading Fail(NumberFailure failure) { return {0.0, failure}; }

// Every integer below this is a double exactly.
constexpr std::uint64_t kExactIntegers = std::uint64_t{1} << 53;
// The most digits that always stay below kExactIntegers.
constexpr std::size_t kExactDigits = 15;

// The value of text when it is nothing but 1 to 15 decimal digits, the
// form of almost every base name: the same value the full reading gives,
// without its steps. False for any other text.
bool ReadPlainDigits(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.size() > kExactDigits) return false;
  std::uint64_t digits = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
    digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
  }
  value = digits;
  return true;
}

// mantissa x 10^exponent when that is an integer below kExactIntegers,
// which the double holds exactly; false otherwise.
bool ExactInteger(std::uint64_t mantissa, int exponent, std::uint64_t& value) {
  while (exponent < 0 && mantissa % 10 == 0) {
    mantissa /= 10;
    ++exponent;
  }
  if (exponent < 0) return false;
  for (; exponent > 0; --exponent) {
    if (mantissa >= kExactIntegers / 10) return false;
    mantissa *= 10;
  }
  if (mantissa >= kExactIntegers) return false;
  value = mantissa;
  return true;
}

// The correctly rounded double of mantissa x 10^exponent (mantissa above 0,
// of `digits` decimal digits), or Overflow at or above the largest finite
// double. Below the smallest subnormal it gives 0.
NumberReading ScaleDecimal(std::uint64_t mantissa, int digits, int exponent) {
  std::uint64_t integer = 0;
  if (ExactInteger(mantissa, exponent, integer)) {
    return {static_cast<double>(integer)};
  }
  // The value lies in [10^(position-1), 10^position).
  const int position = digits + exponent;
  if (position - 1 >= kDecimalPlacesAbove) {
    return Fail(NumberFailure::Overflow);
  }
  if (position <= -kDecimalPlacesBelow) return {0.0};

  // The digits, "e" and the exponent: at most 18 + 1 + 11 characters.
  std::array<char, 32> text{};
  std::size_t length = 0;
  for (std::uint64_t rest = mantissa; rest != 0; rest /= 10) {
    text[length++] = static_cast<char>('0' + rest % 10);
  }
  std::reverse(text.begin(), text.begin() + length);
  text[length++] = 'e';
  const auto written =
      std::to_chars(text.data() + length, text.data() + text.size(), exponent);

  double value = 0.0;
  const auto parsed = std::from_chars(text.data(), written.ptr, value);
  if (parsed.ec == std::errc::result_out_of_range) {
    // Reported alike for both ends: a value below 1 has underflowed.
    if (position <= 0) return {0.0};
    return Fail(NumberFailure::Overflow);
  }
  if (value >= DBL_MAX) return Fail(NumberFailure::Overflow);
  return {value};
}

// The decimal form, text starting after the leading blanks and cut to the
// reading limit.
NumberReading ReadDecimal(std::string_view text) {
  Cursor cursor(text);

  cursor.SkipDecimalBlanks();
  bool negative = false;
  if (cursor.Peek() == '+' || cursor.Peek() == '-') {
    negative = cursor.Peek() == '-';
    cursor.Advance();
  }

  std::uint64_t mantissa = 0;
  int significant = 0;  // digits in mantissa, from the first non-zero one
  int scale = 0;        // power of ten that mantissa is to be taken at
  bool anyDigit = false;
  bool point = false;
  for (;;) {
    cursor.SkipDecimalBlanks();
    const char c = cursor.Peek();
    if (IsDigit(c)) {
      anyDigit = true;
      if (mantissa == 0 && c == '0') {
        if (point) --scale;
      } else if (significant < kSignificantDigits) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        ++significant;
        if (point) --scale;
      } else if (!point) {
        ++scale;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    cursor.Advance();
  }

  bool exponentLetter = false;
  int exponent = 0;
  cursor.SkipDecimalBlanks();
  if (AsciiUpper(cursor.Peek()) == 'E' || AsciiUpper(cursor.Peek()) == 'D') {
    exponentLetter = true;
    cursor.Advance();
    cursor.SkipDecimalBlanks();
    bool exponentNegative = false;
    if (cursor.Peek() == '+' || cursor.Peek() == '-') {
      exponentNegative = cursor.Peek() == '-';
      cursor.Advance();
    }
    for (;;) {
      cursor.SkipDecimalBlanks();
      const char c = cursor.Peek();
      if (!IsDigit(c)) break;
      exponent = exponent * 10 + (c - '0');
      if (exponent > kExponentCap) exponent = kExponentCap;
      cursor.Advance();
    }
    if (exponentNegative) exponent = -exponent;
  }

  // The exponent step has passed over the blanks before the suffix.
  const char suffix = cursor.Peek();
  if (suffix == '%' || suffix == '&') {
    const std::uint64_t largest =
        (suffix == '%' ? static_cast<std::uint64_t>(kInt16Max) : kInt32Max) +
        (negative ? 1 : 0);
    const bool integer = anyDigit && !point && !exponentLetter && scale == 0;
    if (!integer || mantissa > largest) return Fail(NumberFailure::Type);
  }

  if (mantissa == 0) return {0.0};
  NumberReading reading = ScaleDecimal(mantissa, significant, exponent + scale);
  if (negative) reading.value = -reading.value;
  return reading;
}

// The radix form, text starting at its "&".
NumberReading ReadRadix(std::string_view text) {
  std::size_t start = 1;
  int base = 8;
  const char letter = start < text.size() ? AsciiUpper(text[start]) : '\0';
  if (letter == 'H') {
    base = 16;
    ++start;
  } else if (letter == 'O') {
    ++start;
  }
  Cursor cursor(text.substr(start, kReadLimit));

  // A sign only where the digits follow a letter: without one, the
  // character after the "&" is already the first possible digit.
  bool negative = false;
  if (start > 1 && (cursor.Peek() == '+' || cursor.Peek() == '-')) {
    negative = cursor.Peek() == '-';
    cursor.Advance();
  }

  // Unsigned 32 bits; digits beyond them wrap modulo 2^32.
  std::uint32_t digits = 0;
  bool anyDigit = false;
  for (int digit = RadixDigit(cursor.Peek(), base); digit >= 0;
       digit = RadixDigit(cursor.Peek(), base)) {
    digits = digits * static_cast<std::uint32_t>(base) +
             static_cast<std::uint32_t>(digit);
    anyDigit = true;
    cursor.Advance();
  }
  const char next = cursor.Peek();

  std::int64_t value = 0;
  if (anyDigit) {
    const std::int64_t magnitude = digits;
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue >= 0 && signedValue <= 65535 && next != '&') {
      value = signedValue > kInt16Max ? signedValue - 65536 : signedValue;
    } else {
      value = static_cast<std::int32_t>(
          static_cast<std::uint32_t>(static_cast<std::uint64_t>(signedValue)));
    }
  }

  if (next == '%' && (!anyDigit || value < kInt16Min || value > kInt16Max)) {
    return Fail(NumberFailure::Type);
  }
  // Every radix value is a signed 32-bit value already.
  if (next == '&' && !anyDigit) return Fail(NumberFailure::Type);
  return {static_cast<double>(value)};
}

}  // namespace

NumberReading ReadNumber(std::string_view text) {
  std::uint64_t digits = 0;
  if (ReadPlainDigits(text, digits)) return {static_cast<double>(digits)};
  std::size_t start = 0;
  while (start < text.size() && IsLeadingBlank(text[start])) ++start;
  text.remove_prefix(start);
  if (!text.empty() && text.front() == '&') return ReadRadix(text);
  return ReadDecimal(text.substr(0, kReadLimit));
}

IntegerRounding RoundToInteger(double value) {
  // Also false for NaN.
  if (!(value >= -32768.5 && value < 32767.5)) {
    return {0, NumberFailure::Overflow};
  }
  // Exact in this range: floor and the difference lose nothing.
  double nearest = std::floor(value);
  const double fraction = value - nearest;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(nearest, 2.0) != 0.0)) {
    nearest += 1.0;
  }
  return {static_cast<std::int16_t>(nearest), NumberFailure::None};
}

std::int16_t ReadMessageNumber(std::string_view baseName) {
  std::uint64_t digits = 0;
  if (ReadPlainDigits(baseName, digits)) {
    if (digits > static_cast<std::uint64_t>(kInt16Max)) throw RunFailure();
    return static_cast<std::int16_t>(digits);
  }
  const NumberReading reading = ReadNumber(baseName);
  if (reading.failure != NumberFailure::None) throw RunFailure();
  const IntegerRounding number = RoundToInteger(reading.value);
  if (number.failure != NumberFailure::None) throw RunFailure();
  return number.value;
}

}  // namespace namemend
